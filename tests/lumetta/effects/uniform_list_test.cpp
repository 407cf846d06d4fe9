// The host's list of an effect's uniforms, read by text search, and the
// numbers in it, read the same under every locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "lumetta/effects/uniform_list.h"

namespace kelvane::plugin::lumetta::testing {
namespace {

// Each case's text goes through parse_uniform_list, and each uniform is flattened to "name type
// value", so a missing type leaves two blanks, as in "u_a  2.5". The cases expect a name only
// where "name":" appears exactly, with no blank after the colon. An object without a name is
// skipped and the search goes on to the next one. A value that is no number or is missing reads as
// 0.
TEST(UniformList, ReadsTheHostsListByTextSearch) {
    struct Case {
        const char* what;
        const char* text;
        std::vector<std::string> want;  // "name type value"
    };
    const Case cases[] = {
        {"compact", R"([{"name":"u_mix","type":"float","value":0.25}])", {"u_mix float 0.25"}},
        {"a blank after the name's colon", R"([{"name": "u_mix","type":"float","value":0.25}])", {}},
        {"no value", R"([{"name":"u_a","type":"float"}])", {"u_a float 0"}},
        {"a blank before the value", R"([{"name":"u_a","value": 2.5}])", {"u_a  2.5"}},
        {"a value that is no number", R"([{"name":"u_a","value":"x"}])", {"u_a  0"}},
        {"no name", R"([{"type":"float","value":1},{"name":"u_b","value":-3}])", {"u_b  -3"}},
        {"no \"[\"", R"({"name":"u_a","value":1})", {}},
        {"an object never closed", R"([{"name":"u_a","value":1)", {}},
        {"empty", "[]", {}},
        {"two",
         R"([{"name":"u_a","type":"float","value":1},{"name":"u_b","type":"float","value":2}])",
         {"u_a float 1", "u_b float 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> got;
        for (const UniformInfo& u : parse_uniform_list(c.text)) {
            char value[32];
            // %g drops trailing zeros, so 0.25 prints as "0.25" and 1 as "1", which is how the
            // wanted strings are written.
            std::snprintf(value, sizeof value, "%g", static_cast<double>(u.value));
            got.push_back(u.name + " " + u.type + " " + value);
        }
        EXPECT_EQ(got, c.want);
    }
    EXPECT_TRUE(parse_uniform_list(nullptr).empty());
}

// This runs under a comma-decimal locale when one is installed. Reading must still take "." as the
// decimal point and must stop at a comma, so "0,5" reads its leading 0.
TEST(UniformList, NumbersReadTheSameUnderEveryLocale) {
    const char* old_locale = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale's returned name may be overwritten by the next call, so it is copied before the
    // locale is changed.
    std::string saved = old_locale ? old_locale : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a comma locale when the system has one
    // Beyond float's range: an infinity, as strtof has it.
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct {
        const char* text;
        float value;
    } cases[] = {{"0.25", 0.25f}, {" \t1.5", 1.5f}, {"+2", 2.0f}, {"-0.5", -0.5f}, {"1e-3", 0.001f},
                 {"3x", 3.0f},    {"abc", 0.0f},    {"", 0.0f},   {"0,5", 0.0f},   {"1e40", kInf}};
    for (const auto& c : cases) {
        // Each case is wrapped as {"value":<text>}. "3x" keeps its leading 3, and text with no
        // leading number reads 0.
        EXPECT_EQ(parse_uniform_float_field(std::string(R"({"value":)") + c.text + "}", "value"), c.value) << c.text;
    }
    // Restores the saved locale so that later tests in the process see the one they started with.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace kelvane::plugin::lumetta::testing
