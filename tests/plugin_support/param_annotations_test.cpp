// The "@param" annotations of shader sources: both forms, and the fall-backs
// that keep a slider's range usable whatever a file says.
#include "plugin_support/param_annotations.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kelvane {
namespace {

// The wanted result for one annotation. default_value is empty when the text gives none or gives
// something that is not a number.
struct Expected {
    const char* name;
    ParamRange range;
    std::optional<float> default_value;
    const char* label;
    ParamForm form;
};

// One source text with every annotation expected from it, in text order.
struct Case {
    const char* what;
    const char* source;
    std::vector<Expected> expected;
};

// The range used whenever min and max are unusable; its step is not a twentieth of it.
constexpr ParamRange kFallback{0.0f, 1.0f, 0.01f};
// Short names so the case table fits on a line per case.
constexpr auto keyed = ParamForm::keyed;
constexpr auto positional = ParamForm::positional;

// Built once on first use and shared by the plain test and the comma-locale test.
const std::vector<Case>& cases() {
    // When the step is missing, zero, negative or not finite, it becomes (max - min) / 20: min 0,
    // max 2 gives 0.1, and min -1, max 1, step -0.5 gives 0.1. Missing, equal, reversed, NaN,
    // infinite or beyond-float ends give kFallback. A keyed line with no declaration of its own is
    // dropped.
    static const std::vector<Case> all = {
        {"keyed, trailing a declaration",
         "uniform float u_radius; // @param min=0.1 max=2.0 default=0.8 step=0.05 label=\"Radius\"\n",
         {{"u_radius", {0.1f, 2.0f, 0.05f}, 0.8f, "Radius", keyed}}},
        {"keyed, label with blanks, keys in another order, precision qualifier",
         "uniform highp float u_x;  // @param label=\"Opacity Boost\" step=0.25 default=2.5 max=4 min=1\n",
         {{"u_x", {1.0f, 4.0f, 0.25f}, 2.5f, "Opacity Boost", keyed}}},
        {"keyed, no step: a twentieth of the range",
         "uniform float u_a; // @param min=0 max=2 default=1\n",
         {{"u_a", {0.0f, 2.0f, 0.1f}, 1.0f, "", keyed}}},
        {"keyed, no declaration on its line: left out",
         "// @param min=0 max=1 default=0.5 step=0.1\nuniform float u_lost;\n",
         {}},
        {"keyed, max below min and a default that is no number",
         "uniform float u_b; // @param min=3 max=1 default=zero step=1 label=\"B\"\n",
         {{"u_b", kFallback, std::nullopt, "B", keyed}}},
        {"keyed, unclosed label ends at the line",
         "uniform float u_c; // @param min=0 max=1 label=\"Half\nuniform float u_d;\n",
         {{"u_c", {0.0f, 1.0f, 0.05f}, std::nullopt, "Half", keyed}}},
        {"positional, three numbers",
         "// @param u_strength 0 2 0.1\n",
         {{"u_strength", {0.0f, 2.0f, 0.1f}, std::nullopt, "", positional}}},
        {"positional, two numbers: step a twentieth",
         "// @param u_mix 0 4\n",
         {{"u_mix", {0.0f, 4.0f, 0.2f}, std::nullopt, "", positional}}},
        {"positional, one number", "// @param u_one 5\n", {{"u_one", kFallback, std::nullopt, "", positional}}},
        {"positional, no number", "// @param u_none\n", {{"u_none", kFallback, std::nullopt, "", positional}}},
        {"positional, equal numbers", "// @param u_eq 2 2\n", {{"u_eq", kFallback, std::nullopt, "", positional}}},
        {"positional, max below min",
         "// @param u_rev 4 1 0.5\n",
         {{"u_rev", kFallback, std::nullopt, "", positional}}},
        {"positional, nan", "// @param u_nan nan 1 0.1\n", {{"u_nan", kFallback, std::nullopt, "", positional}}},
        {"positional, infinite max", "// @param u_inf 0 inf\n", {{"u_inf", kFallback, std::nullopt, "", positional}}},
        {"positional, beyond float", "// @param u_big 0 1e50\n", {{"u_big", kFallback, std::nullopt, "", positional}}},
        {"positional, zero step", "// @param u_z 0 2 0\n", {{"u_z", {0.0f, 2.0f, 0.1f}, std::nullopt, "", positional}}},
        {"positional, negative step",
         "// @param u_n -1 1 -0.5\n",
         {{"u_n", {-1.0f, 1.0f, 0.1f}, std::nullopt, "", positional}}},
        {"positional, plus signs and exponents",
         "// @param u_e +1e-1 +2.5E0 5e-2\n",
         {{"u_e", {0.1f, 2.5f, 0.05f}, std::nullopt, "", positional}}},
        {"positional, a name ends at a tab",
         "// @param\tu_tab\t0\t3\n",
         {{"u_tab", {0.0f, 3.0f, 0.15f}, std::nullopt, "", positional}}},
        {"positional, trailing text stops the numbers",
         "// @param u_t 0 1x 9\n",
         {{"u_t", {0.0f, 1.0f, 0.05f}, std::nullopt, "", positional}}},
        {"positional, nothing after the marker", "// @param", {}},
        {"positional, a range too narrow for a twentieth: one step spans it",
         "// @param u 0 1e-44",
         {{"u", {0.0f, 1e-44f, 1e-44f}, std::nullopt, "", positional}}},
        {"both forms in one source, in text order; repeats kept",
         "uniform float u_k; // @param min=0 max=10 default=5 step=1 label=\"K\"\n"
         "// @param u_p 1 2 0.5\n"
         "// @param u_p 0 8\n",
         {{"u_k", {0.0f, 10.0f, 1.0f}, 5.0f, "K", keyed},
          {"u_p", {1.0f, 2.0f, 0.5f}, std::nullopt, "", positional},
          {"u_p", {0.0f, 8.0f, 0.4f}, std::nullopt, "", positional}}},
    };
    // A reference to the static is returned, so callers never copy the list.
    return all;
}

// Parses one case's source and compares each annotation field by field. A fatal check here leaves
// only this helper, so a failing case does not stop the loop over cases.
void expect_all(const Case& c) {
    std::vector<ParamAnnotation> got = parse_param_annotations(c.source);
    // Sizes are checked first so the indexing below stays inside both vectors.
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
        const Expected& e = c.expected[i];
        EXPECT_EQ(got[i].name, e.name) << c.what;
        EXPECT_EQ(got[i].form, e.form) << c.what;
        // EXPECT_FLOAT_EQ allows a few ULPs, since a step like (2 - 0) / 20 is computed rather
        // than stated.
        EXPECT_FLOAT_EQ(got[i].range.min, e.range.min) << c.what;
        EXPECT_FLOAT_EQ(got[i].range.max, e.range.max) << c.what;
        EXPECT_FLOAT_EQ(got[i].range.step, e.range.step) << c.what;
        // Presence must agree before the value is compared, and a mismatch stops here so an empty
        // optional is never dereferenced.
        ASSERT_EQ(got[i].default_value.has_value(), e.default_value.has_value()) << c.what;
        if (e.default_value) {
            EXPECT_FLOAT_EQ(*got[i].default_value, *e.default_value) << c.what;
        }
        EXPECT_EQ(got[i].label, e.label) << c.what;
    }
}

TEST(ParamAnnotations, BothFormsAndTheirFallBacks) {
    for (const Case& c : cases()) expect_all(c);
}

TEST(ParamAnnotations, NumbersReadTheSameUnderACommaLocale) {
    // setlocale's result points at storage the next call may overwrite, so it is copied into a
    // string.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    // The test is skipped before any locale is changed, so nothing needs restoring in that case.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    for (const Case& c : cases()) expect_all(c);
    EXPECT_EQ(parse_float_text("0.25"), 0.25f);
    // The whole text must be a number. The comma stops the read, so "0,25" gives nothing even in a
    // comma locale.
    EXPECT_EQ(parse_float_text("0,25"), std::nullopt);
    // Reached even when a case fails, because expect_all's fatal checks only leave that helper.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// Whatever goes in, the step that comes out is finite and above zero, and bad ends fall back to
// kFallback.
TEST(ParamAnnotations, CheckedRangeNeverGivesAnUnusableSlider) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    const float tiny = std::numeric_limits<float>::denorm_min();
    struct RangeCase {
        std::optional<float> min, max, step;
        ParamRange want;
    };
    // {0, none, 0.5} falls back because max is missing, while a NaN or infinite step only falls
    // back to 1 / 20 = 0.05. With ends of ±max float, max - min overflows float, so the twentieth
    // is taken in double: 2 * max / 20 fits. For -tiny..tiny the twentieth of 2 * tiny rounds to
    // zero, so one step spans the range.
    const RangeCase table[] = {
        {std::nullopt, std::nullopt, std::nullopt, kFallback},
        {0.0f, std::nullopt, 0.5f, kFallback},
        {nan, 1.0f, 0.1f, kFallback},
        {0.0f, inf, 0.1f, kFallback},
        {1.0f, 1.0f, 0.1f, kFallback},
        {0.0f, 1.0f, nan, {0.0f, 1.0f, 0.05f}},
        {0.0f, 1.0f, inf, {0.0f, 1.0f, 0.05f}},
        // The two ends' distance exceeds float, their twentieth does not.
        {-big, big, std::nullopt, {-big, big, static_cast<float>(2.0 * static_cast<double>(big) / 20.0)}},
        // A twentieth of these is below float's smallest step.
        {0.0f, 1e-44f, std::nullopt, {0.0f, 1e-44f, 1e-44f}},
        {-tiny, tiny, 0.0f, {-tiny, tiny, 2.0f * tiny}},
    };
    for (const RangeCase& c : table) {
        ParamRange got = checked_param_range(c.min, c.max, c.step);
        EXPECT_EQ(got, c.want);
        // Checked for every row, including the fallback rows.
        EXPECT_TRUE(std::isfinite(got.step) && got.step > 0.0f);
    }
}

// parse_float_text takes a whole text as one number. Blanks on either side, a lone sign, a doubled
// sign and hexadecimal give nothing.
TEST(ParamAnnotations, WholeNumberTexts) {
    EXPECT_EQ(parse_float_text("1.5"), 1.5f);
    EXPECT_EQ(parse_float_text("-2"), -2.0f);
    EXPECT_EQ(parse_float_text("+3"), 3.0f);
    EXPECT_EQ(parse_float_text(""), std::nullopt);
    EXPECT_EQ(parse_float_text("+"), std::nullopt);
    EXPECT_EQ(parse_float_text("+-1"), std::nullopt);
    EXPECT_EQ(parse_float_text(" 1"), std::nullopt);
    EXPECT_EQ(parse_float_text("1 "), std::nullopt);
    EXPECT_EQ(parse_float_text("0x10"), std::nullopt);
    // The underflow is returned as 0 rather than refused.
    EXPECT_EQ(parse_float_text("1e-60"), 0.0f);
    // The overflow is returned as negative infinity; checked_param_range refuses such an end
    // later.
    EXPECT_EQ(parse_float_text("-1e60"), -std::numeric_limits<float>::infinity());
}

}  // namespace
}  // namespace kelvane
