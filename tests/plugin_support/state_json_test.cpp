/*
 * Checks StateJsonWriter, json_escape and the json_find_* lookups against each other and against
 * nlohmann::json. Writer output must parse as JSON, and each lookup must recover the written value
 * even when a value looks like a key or a member. Lookups are driven through edge cases: defaults
 * on null or missing input, white-space skipping, integer saturation, float overflow and
 * underflow, and string escape decoding. Ill-formed UTF-8 becomes U+FFFD, and number text does not
 * depend on the process locale.
 */
#include "plugin_support/state_json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using kelvane::json_escape;
using kelvane::json_find_bool;
using kelvane::json_find_float;
using kelvane::json_find_int;
using kelvane::json_find_string;
using kelvane::StateJsonWriter;

// The writer's text must be JSON a real parser accepts, and every lookup must
// find back exactly what was written, whatever the value holds.
TEST(StateJson, StringValuesRoundTripThroughWriterLookupAndAJsonParser) {
    struct Case {
        const char* name;
        std::string value;
    };
    const Case cases[] = {
        {"plain", "hello"},
        {"empty", ""},
        {"quotes", "say \"hi\" \"\""},
        {"backslashes", "C:\\Users\\x"},
        {"ends in backslash", "dir\\"},
        {"ends in two backslashes", "dir\\\\"},
        {"controls", std::string("a\nb\tc\rd\x01\x1f") + '\b' + '\f'},
        {"non-ASCII", "Grüße ☃ 😀 日本"},
        {"escaped unicode text", "\\u0041 stays literal"},
        {"looks like a member", "\",\"k\":\"forged"},
        {"brackets", "[1,{\"a\":2}]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tested value sits between two other members, so an escape that ended the string
        // early would also break the "a" and "z" lookups.
        const std::string text =
            StateJsonWriter().add_string("a", "x").add_string("k", c.value).add_bool("z", true).finish();
        EXPECT_EQ(json_find_string(text.c_str(), "k", "default"), c.value) << text;
        EXPECT_EQ(json_find_string(text.c_str(), "a", "default"), "x");
        EXPECT_TRUE(json_find_bool(text.c_str(), "z", false));

        // Parsed without exceptions: failure shows as a discarded value, not a throw.
        const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << text;
        ASSERT_TRUE(parsed.is_object());
        ASSERT_TRUE(parsed["k"].is_string());
        EXPECT_EQ(parsed["k"].get<std::string>(), c.value);
    }
}

// A value that reads like a later key (or a quoted key inside a value) is
// never mistaken for that member.
TEST(StateJson, KeyNamedInsideAnotherValueFindsTheRealMember) {
    const std::string text = StateJsonWriter()
                                 .add_string("search", "follow")
                                 .add_string("title", "\"volume\":0.1")
                                 .add_bool("follow", true)
                                 .add_float("volume", 0.5f)
                                 .finish();
    EXPECT_TRUE(json_find_bool(text.c_str(), "follow", false));
    EXPECT_EQ(json_find_float(text.c_str(), "volume", 1.0f), 0.5f);
    EXPECT_EQ(json_find_string(text.c_str(), "search", ""), "follow");
    // "k" first appears as a value, yet the lookup finds the member named "k".
    EXPECT_EQ(json_find_int(R"({"x":"k","k":1})", "k", -1), 1);
    EXPECT_EQ(json_find_string(R"({"x":"k","k":"v"})", "k", "d"), "v");
    // A nested member still counts, as the first occurrence in the text.
    EXPECT_EQ(json_find_int(R"({"o":{"k":7},"k":1})", "k", -1), 7);
}

TEST(StateJson, WriterShapes) {
    // With no members, finish gives "{}". Repeated keys are all kept, in the order they were
    // added.
    EXPECT_EQ(StateJsonWriter().finish(), "{}");
    EXPECT_EQ(StateJsonWriter().add_bool("a", true).add_string("b", "x\"y").finish(), R"({"a":true,"b":"x\"y"})");
    EXPECT_EQ(StateJsonWriter().add_bool("a", false).add_bool("a", true).finish(), R"({"a":false,"a":true})");
    // add_int takes values beyond 32 bits: 9000000000 is written whole.
    EXPECT_EQ(StateJsonWriter().add_int("n", -42).add_int("m", 9000000000).finish(), R"({"n":-42,"m":9000000000})");

    struct FloatCase {
        float value;
        const char* text;
    };
    // Floats are written with six significant digits: 0.333333343f becomes "0.333333" and
    // 123456789 becomes "1.23457e+08". Infinity and NaN become null.
    const FloatCase floats[] = {
        {1.0f, "1"},
        {0.5f, "0.5"},
        {1e-07f, "1e-07"},
        {0.333333343f, "0.333333"},
        {-2.25f, "-2.25"},
        {123456789.0f, "1.23457e+08"},
        {0.0f, "0"},
        {std::numeric_limits<float>::infinity(), "null"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
    };
    for (const FloatCase& c : floats) {
        EXPECT_EQ(StateJsonWriter().add_float("v", c.value).finish(), std::string("{\"v\":") + c.text + "}") << c.text;
    }
    StateJsonWriter w;
    w.add_bool("a", true);
    // finish can be called twice and gives the same text both times.
    EXPECT_EQ(w.finish(), w.finish());  // finishing leaves the writer as it was
}

// A value that is not UTF-8 (a text found by search, a file name) still
// writes JSON: every ill-formed part becomes U+FFFD.
TEST(StateJson, IllFormedUtf8IsWrittenAsReplacementCharacters) {
    struct Case {
        const char* name;
        std::string value;
        std::string written;
    };
    // These three bytes are the UTF-8 encoding of U+FFFD.
    const std::string fffd = "\xEF\xBF\xBD";
    // Each bad byte is replaced on its own: the overlong pair C0 AF gives two replacements.
    // Escapes around a bad byte are written as usual.
    const Case cases[] = {
        {"lone byte", "\xff", fffd},
        {"truncated sequence", "a\xE2\x82", "a" + fffd},
        {"overlong slash", "\xC0\xAF/", fffd + fffd + "/"},
        {"between escapes", "\"\x80\n", "\\\"" + fffd + "\\u000a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(json_escape(c.value), c.written);
        const std::string text = StateJsonWriter().add_string("k", c.value).finish();
        const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
        ASSERT_TRUE(parsed.is_object()) << text;
        // The JSON parser and json_find_string must decode the same string.
        EXPECT_EQ(parsed["k"].get<std::string>(), json_find_string(text.c_str(), "k", "default"));
    }
}

TEST(StateJson, EscapeWritesControlsAsUnicodeEscapes) {
    EXPECT_EQ(json_escape("a\"b\\c"), "a\\\"b\\\\c");
    EXPECT_EQ(json_escape("line\nbreak"), "line\\u000abreak");
    EXPECT_EQ(json_escape(std::string("\x00\x1f\x7f", 3)), "\\u0000\\u001f\x7f");
    EXPECT_EQ(json_escape("é"), "é");
}

TEST(StateJson, LookupFormsAndDefaults) {
    // Booleans: blanks, tabs and colons are skipped; line breaks and quotes are not.
    EXPECT_TRUE(json_find_bool(R"({"k" : : true})", "k", false));
    EXPECT_TRUE(json_find_bool("{\"k\":\t true}", "k", false));
    EXPECT_FALSE(json_find_bool(R"({"k":false})", "k", true));
    // A line break stops the skip, so "false" is never reached and the default true is returned.
    EXPECT_TRUE(json_find_bool("{\"k\":\nfalse}", "k", true));
    EXPECT_FALSE(json_find_bool(R"({"k":"true"})", "k", false));
    EXPECT_TRUE(json_find_bool(R"({"k":trueish})", "k", false));  // a prefix is enough
    EXPECT_TRUE(json_find_bool(nullptr, "k", true));
    EXPECT_TRUE(json_find_bool("{}", nullptr, true));
    EXPECT_TRUE(json_find_bool(R"({"other":false})", "k", true));

    // Integers: the digits that are there, saturated to 32 bits.
    struct IntCase {
        const char* text;
        int32_t want;
    };
    // -7 is the default, returned when no digits follow. Values past the 32-bit range clamp to its
    // ends: 2147483648 gives 2147483647, while -2147483648 is read exactly. "1.9" stops at the dot
    // and gives 1.
    const IntCase ints[] = {
        {R"({"k": 12abc})", 12},
        {R"({"k": abc})", -7},
        {R"({"k":-5})", -5},
        {R"({"k":+5})", 5},
        {R"({"k":-})", -7},
        {"{\"k\":\n 3}", 3},  // the number's own white-space skip takes line breaks
        {R"({"k":2147483647})", 2147483647},
        {R"({"k":2147483648})", 2147483647},
        {R"({"k":99999999999999999999999})", 2147483647},
        {R"({"k":-2147483648})", -2147483647 - 1},
        {R"({"k":-99999999999})", -2147483647 - 1},
        {R"({"k":"5"})", -7},
        {R"({"k":1.9})", 1},
    };
    for (const IntCase& c : ints) EXPECT_EQ(json_find_int(c.text, "k", -7), c.want) << c.text;

    // Floats.
    struct FloatCase {
        const char* text;
        float want;
    };
    // 9.0f is the default: a quoted number or a non-number gives it back. 1e-50 underflows to 0,
    // and a trailing comma ends the number.
    const FloatCase floats[] = {
        {R"({"k":0.5})", 0.5f}, {R"({"k": -1.25e2})", -125.0f}, {R"({"k":+2.5})", 2.5f}, {R"({"k":"1.5"})", 9.0f},
        {R"({"k":x})", 9.0f},   {R"({"k":1e-50})", 0.0f},       {R"({"k":7,})", 7.0f},
    };
    for (const FloatCase& c : floats) EXPECT_EQ(json_find_float(c.text, "k", 9.0f), c.want) << c.text;
    EXPECT_EQ(json_find_float(R"({"k":1e50})", "k", 0), std::numeric_limits<float>::infinity());
    EXPECT_EQ(json_find_float(R"({"k":-1e400})", "k", 0), -std::numeric_limits<float>::infinity());
    // -1e-400 underflows to negative zero; signbit is used because -0 compares equal to 0.
    EXPECT_TRUE(std::signbit(json_find_float(R"({"k":-1e-400})", "k", 1)));

    // Strings.
    EXPECT_EQ(json_find_string(R"({"k":"a\"b"})", "k", "d"), "a\"b");
    // A value that is not a string gives the default.
    EXPECT_EQ(json_find_string(R"({"k":5})", "k", "d"), "d");
    // A string with no closing quote gives what is there, and a backslash at the very end is kept
    // as a literal backslash.
    EXPECT_EQ(json_find_string(R"({"k":"unterminated)", "k", "d"), "unterminated");
    EXPECT_EQ(json_find_string(R"({"k":"ends in \)", "k", "d"), "ends in \\");
    EXPECT_EQ(json_find_string(nullptr, "k", "d"), "d");
    // A null default is fine when the key is found; when it is not found, the result is an empty
    // string.
    EXPECT_EQ(json_find_string(R"({"k":"v"})", "k", nullptr), "v");
    EXPECT_EQ(json_find_string("{}", "k", nullptr), "");
}

TEST(StateJson, StringLookupDecodesEscapes) {
    struct Case {
        const char* text;
        std::string want;
    };
    const Case cases[] = {
        {R"({"k":"a\nb\tc\rd\/e\bf\f"})", "a\nb\tc\rd/e\bf\f"},
        {R"({"k":"\u00e9\u00E9"})", "éé"},
        {R"({"k":"\u2603"})", "☃"},
        {R"({"k":"\ud83d\ude00"})", "😀"},
        {R"({"k":"\ud83d."})", "\xEF\xBF\xBD."},  // lone high surrogate
        {R"({"k":"\ude00"})", "\xEF\xBF\xBD"},    // lone low surrogate
        {R"({"k":"\u12"})", "u12"},               // too few digits: the letter itself
        {R"({"k":"\q"})", "q"},                   // unknown escape: the character
        {R"({"k":"\u0001"})", "\x01"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_find_string(c.text, "k", "d"), c.want) << c.text;
}

// Numbers are written and read the same under a locale whose decimal
// separator is a comma.
TEST(StateJson, NumbersIgnoreTheProcessLocale) {
    // The current locale is saved so it can be put back after the lookups.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    // This locale uses a decimal comma.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/setup.sh generates de_DE.UTF-8";
    const std::string text = StateJsonWriter().add_float("volume", 0.5f).add_float("gain", 1.25e-3f).finish();
    const float volume = json_find_float(text.c_str(), "volume", 1.0f);
    const float gain = json_find_float(text.c_str(), "gain", 1.0f);
    const float comma = json_find_float(R"({"k":0,5})", "k", 9.0f);
    // All writing and reading happens before the locale is restored, and the checks come after it,
    // so no check runs under the comma locale.
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(text, R"({"volume":0.5,"gain":0.00125})");
    EXPECT_EQ(volume, 0.5f);
    EXPECT_EQ(gain, 1.25e-3f);
    // The number ends at the comma, so "0,5" reads as 0.
    EXPECT_EQ(comma, 0.0f);  // a decimal comma is not a number's part
}

}  // namespace
