// Configuration reads: each value of the wrong type, out of range or not one
// of the known names gives the fallback and exactly one line naming the key,
// the value as written and what is used instead; an absent key says nothing.
#include "plugin_support/config_reader.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kelvane {
namespace {

using json_members::Json;

// One row of the parameterised table: the section is JSON text parsed per test, `value` is what
// `read` should give as JSON text, and `line` is the one report line expected, or no line at all.
struct ReadCase {
    const char* name;
    const char* section;
    // Reads key "k" in some way and gives the value as JSON text ("none" when nothing).
    std::string (*read)(const ConfigReader& reader);
    const char* value;
    const char* line;  // empty: nothing reported
};

// Turns a read into one comparable string, so a present value and an absent one are checked the
// same way; the "number" case shows a double 1 dumped as "1.0", and nullopt gives "none".
template <class T>
std::string shown(const std::optional<T>& v) {
    return v ? json_members::dump_text(Json(*v)) : "none";
}

// Each reader asks for key "k" with a fallback, but the cases show the fallback is not what comes
// back for a value of the wrong type: the read gives nothing, and the fallback appears only in the
// report line.
std::string read_bool(const ConfigReader& r) {
    return shown(r.boolean("k", true));
}
std::string read_string(const ConfigReader& r) {
    return shown(r.string("k", "main"));
}
std::string read_number(const ConfigReader& r) {
    return shown(r.number("k", 2.5));
}
std::string read_whole(const ConfigReader& r) {
    return shown(r.whole_number("k", 8));
}
// The list order is the order the names appear in the "is not one of" line.
std::string read_choice(const ConfigReader& r) {
    return shown(r.one_of("k", {"prompt", "auto_disconnect"}, "prompt"));
}
std::string read_bounded(const ConfigReader& r) {
    // Out-of-range values differ from wrong types: the "below" and "above" cases expect the nearer
    // bound back, not nothing, along with the line; both bounds themselves pass, as the "within"
    // case at 20 shows.
    return shown(r.number_within("k", 0.5, 20.0, 2.0));
}
// An infinite upper bound leaves the top open, so 1e300 passes with no line.
std::string read_open_above(const ConfigReader& r) {
    return shown(r.number_within("k", 0.1, std::numeric_limits<double>::infinity(), 12.0));
}
std::string read_bounded_whole(const ConfigReader& r) {
    return shown(r.whole_number_within("k", 4, 512, 64));
}

// Worked cases: 18446744073709551615 does not fit a signed 64-bit whole number and comes back as
// 9223372036854775807 with no line; a number given for a choice gets the "is not one of" wording,
// not "is not a number"; in the long-value case the shown value keeps its first 80 characters,
// opening quote included, then three dots; a section that is an array gives nothing and says
// nothing.
const ReadCase kCases[] = {
    {"bool", R"({"k":false})", read_bool, "false", ""},
    {"bool_absent", R"({"other":1})", read_bool, "none", ""},
    {"bool_as_text", R"({"k":"false"})", read_bool, "none",
     R"(Configuration key "k": "false" is not true or false; using true)"},
    {"string", R"({"k":""})", read_string, R"("")", ""},
    {"string_as_number", R"({"k":7})", read_string, "none",
     R"(Configuration key "k": 7 is not a text in double quotes; using "main")"},
    {"number", R"({"k":1})", read_number, "1.0", ""},
    {"number_as_text", R"({"k":"loud"})", read_number, "none",
     R"(Configuration key "k": "loud" is not a number; using 2.5)"},
    {"whole", R"({"k":-3})", read_whole, "-3", ""},
    {"whole_saturates", R"({"k":18446744073709551615})", read_whole, "9223372036854775807", ""},
    {"fraction", R"({"k":0.5})", read_whole, "none", R"(Configuration key "k": 0.5 is not a whole number; using 8)"},
    {"choice", R"({"k":"auto_disconnect"})", read_choice, R"("auto_disconnect")", ""},
    {"unknown_choice", R"({"k":"sometimes"})", read_choice, "none",
     R"(Configuration key "k": "sometimes" is not one of "prompt", "auto_disconnect"; using "prompt")"},
    {"choice_as_number", R"({"k":1})", read_choice, "none",
     R"(Configuration key "k": 1 is not one of "prompt", "auto_disconnect"; using "prompt")"},
    {"within", R"({"k":20})", read_bounded, "20.0", ""},
    {"below", R"({"k":0.25})", read_bounded, "0.5", R"(Configuration key "k": 0.25 is below 0.5; using 0.5)"},
    {"above", R"({"k":21})", read_bounded, "20.0", R"(Configuration key "k": 21 is above 20.0; using 20.0)"},
    {"bounded_wrong_type", R"({"k":null})", read_bounded, "none",
     R"(Configuration key "k": null is not a number; using 2.0)"},
    {"open_side", R"({"k":1e300})", read_open_above, "1e+300", ""},
    {"whole_above", R"({"k":1000})", read_bounded_whole, "512",
     R"(Configuration key "k": 1000 is above 512; using 512)"},
    {"whole_below", R"({"k":2})", read_bounded_whole, "4", R"(Configuration key "k": 2 is below 4; using 4)"},
    {"long_value_cut", R"({"k":"0123456789012345678901234567890123456789012345678901234567890123456789012345678901"})",
     read_number, "none",
     R"(Configuration key "k": "012345678901234567890123456789012345678901234567890123456789012345678901234567)"
     R"(8... is not a number; using 2.5)"},
    {"not_an_object", "[1]", read_number, "none", ""},
};

class ConfigReads : public testing::TestWithParam<ReadCase> {};

TEST_P(ConfigReads, GiveTheValueOrTheFallbackWithOneLine) {
    const ReadCase& c = GetParam();
    const Json section = json_members::parse_text(c.section);
    std::vector<std::string> lines;
    const ConfigReader reader(section, [&lines](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(c.read(reader), c.value);
    // The line is checked as a C string, so the test only looks at its first character.
    if (*c.line == '\0') {
        // The streamed message is evaluated only when the expectation fails, which is when `lines`
        // is not empty, so `front()` is never taken on an empty vector.
        EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
        // ASSERT stops the test before `lines[0]` is read when no line, or more than one, was
        // written.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.line);
    }
}

// Each instantiation is named after its case, for example
// Values/ConfigReads.GiveTheValueOrTheFallbackWithOneLine/bool_as_text, so the names must stay
// unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Values, ConfigReads, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReadCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST(ConfigReader, RejectNamesTheValueOnlyWhenThereIsOne) {
    const Json section = json_members::parse_text(R"({"fft_size":1000})");
    std::vector<std::string> lines;
    const ConfigReader reader(section, [&lines](const std::string& line) { lines.push_back(line); });
    // `reject` writes the same form as the reads: the key, the value as written, the reason and
    // the replacement.
    reader.reject("fft_size", "is not a power of two", "using 2048");
    // A key absent from the section gives no line, since there is no value to show.
    reader.reject("absent", "is not there", "using 1");
    EXPECT_EQ(lines,
              std::vector<std::string>{R"(Configuration key "fft_size": 1000 is not a power of two; using 2048)"});
    // Without a report nothing is told, and the reads still fall back.
    const ConfigReader quiet(section, nullptr);
    EXPECT_EQ(quiet.string("fft_size", "x"), std::nullopt);
}

TEST(ConfigReader, UnknownKeysAreNamedOnceEachAndKnownOnesNever) {
    // "Room" differs from "room" only by case, so key matching is case-sensitive and "Room" counts
    // as unknown.
    const Json section = json_members::parse_text(R"({"room":"lab","nickname":"Ann","Room":1})");
    std::vector<std::string> lines;
    const ConfigReader reader(section, [&lines](const std::string& line) { lines.push_back(line); });
    // "username" is known but absent and gives no line; the expected lines list "Room" before
    // "nickname", which is byte order with uppercase first, not the order in the text.
    reader.reject_unknown_keys({"room", "username"}, "a murmel setting");
    EXPECT_EQ(lines,
              (std::vector<std::string>{R"(Configuration key "Room" is not a murmel setting; it is ignored)",
                                        R"(Configuration key "nickname" is not a murmel setting; it is ignored)"}));
}

}  // namespace
}  // namespace kelvane
