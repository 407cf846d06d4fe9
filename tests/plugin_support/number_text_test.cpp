// The one number reader every stored text, configuration section, host list
// and shader annotation goes through: what it takes, where it stops, and the
// values beyond a type's range.
#include "plugin_support/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace kelvane {
namespace {

TEST(NumberText, IntegersSaturateAtTheTypesBounds) {
    struct IntegerCase {
        const char* text;
        std::optional<int32_t> int32;
        std::optional<uint64_t> uint64;
    };
    constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
    constexpr uint64_t kMax64 = std::numeric_limits<uint64_t>::max();
    const IntegerCase cases[] = {
        {"12abc", 12, 12u},
        {" \t\n\v\f\r+5", 5, 5u},
        {"-5", -5, 0u},  // below an unsigned type's range: held at 0, never wrapped
        {"-0", 0, 0u},
        {"2147483647", kMax32, 2147483647u},
        {"2147483648", kMax32, 2147483648u},
        {"-2147483648", kMin32, 0u},
        {"-2147483649", kMin32, 0u},
        {"18446744073709551615", kMax32, kMax64},
        {"18446744073709551616", kMax32, kMax64},
        {"99999999999999999999999", kMax32, kMax64},
        {"1.9", 1, 1u},
        // No digit after the sign and the white space: no number.
        {"", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"+-1", std::nullopt, std::nullopt},
        {"- 1", std::nullopt, std::nullopt},
        {"\"5\"", std::nullopt, std::nullopt},
    };
    for (const IntegerCase& c : cases) {
        EXPECT_EQ(leading_int32(c.text), c.int32) << c.text;
        EXPECT_EQ(leading_uint64(c.text), c.uint64) << c.text;
    }
}

TEST(NumberText, FloatsReadAsStrtofReadsThemInTheCLocale) {
    const float inf = std::numeric_limits<float>::infinity();
    struct FloatCase {
        const char* text;
        std::optional<float> value;
        size_t used;
    };
    const FloatCase cases[] = {
        {"0.25", 0.25f, 4},      {"-1.25e2,", -125.0f, 7}, {"+2.5", 2.5f, 4},
        {"+.5", 0.5f, 3},        {".5x", 0.5f, 2},         {"7.", 7.0f, 2},
        {"1e", 1.0f, 1},         {"0x10", 0.0f, 1},  // no hexadecimal: the 0 before the x
        {"0,5", 0.0f, 1},                            // a decimal comma is no part of a number
        {"1e50", inf, 4},        {"-1e400", -inf, 6},      {"1e-60", 0.0f, 5},
        {"inf", inf, 3},         {"+Infinity", inf, 9},    {"", std::nullopt, 0},
        {"+", std::nullopt, 0},  {"+-1", std::nullopt, 0}, {"++1", std::nullopt, 0},
        {" 1", std::nullopt, 0},  // white space is the caller's (leading_float)
        {"x", std::nullopt, 0},  {".", std::nullopt, 0},
    };
    for (const FloatCase& c : cases) {
        size_t used = 99;
        EXPECT_EQ(read_float(c.text, &used), c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
    EXPECT_TRUE(std::signbit(*read_float("-1e-60")));
    EXPECT_TRUE(std::isnan(*read_float("nan")));
    EXPECT_TRUE(std::isnan(*read_float("-NaN")));

    EXPECT_EQ(leading_float(" \t\n1.5"), 1.5f);
    EXPECT_EQ(leading_float(" "), std::nullopt);
}

TEST(NumberText, NumbersIgnoreTheProcessLocale) {
    const std::string old = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/setup.sh generates de_DE.UTF-8";
    const std::optional<float> point = leading_float("0.5");
    size_t used = 0;
    const std::optional<float> comma = read_float("0,5", &used);
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(point, 0.5f);
    EXPECT_EQ(comma, 0.0f);
    EXPECT_EQ(used, 1u);
}

}  // namespace
}  // namespace kelvane
