// The one escaping rule and the one decoder of JSON string values, and the
// hex digits they spell \u escapes with.
#include "plugin_support/json_string.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "plugin_support/hex_digit.h"
#include "plugin_support/state_json.h"

namespace kelvane {
namespace {

// Each value is escaped in both styles. Each result, wrapped in quotes, must then decode through
// decode_json_string to the same text nlohmann's parser gives.
TEST(JsonString, EscapeStylesWriteValidJsonThatDecodesBack) {
    struct EscapeCase {
        std::string value;
        std::string standard;
        std::string no_quotes;
    };
    const EscapeCase cases[] = {
        {"plain", "plain", "plain"},
        {"a\"b", "a\\\"b", "a\\u0022b"},
        {"back\\slash", "back\\\\slash", "back\\\\slash"},
        {"t\tn\nr\r", "t\\u0009n\\u000ar\\u000d", "t\\tn\\nr\\r"},
        {std::string("\x01\x1f\x7f", 3), "\\u0001\\u001f\x7f", "\\u0001\\u001f\x7f"},
        {"\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"},
        {"bad\xff", "bad\xEF\xBF\xBD", "bad\xEF\xBF\xBD"},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.standard);
        EXPECT_EQ(json_escape(c.value), c.standard);
        EXPECT_EQ(json_escape(c.value, JsonEscapeStyle::no_quotes), c.no_quotes);
        for (const std::string& body : {c.standard, c.no_quotes}) {
            const std::string token = "\"" + body + "\"";
            const JsonStringValue decoded = decode_json_string(token);
            EXPECT_TRUE(decoded.closed);
            // With exceptions off, a bad token parses to a discarded value, which the next line
            // reports along with the token.
            const nlohmann::json parsed = nlohmann::json::parse(token, nullptr, false);
            ASSERT_TRUE(parsed.is_string()) << token;
            EXPECT_EQ(decoded.text, parsed.get<std::string>());
        }
    }
}

TEST(JsonString, DecoderTakesEveryEscape) {
    struct DecodeCase {
        std::string token;
        std::string text;
        bool closed;
    };
    const DecodeCase cases[] = {
        {R"("a\"b\\c\/d\be\ff\ng\rh\ti")", "a\"b\\c/d\be\ff\ng\rh\ti", true},
        {R"("\u00e9\u00E9\u2603\ud83d\ude00")", "\xC3\xA9\xC3\xA9\xE2\x98\x83\xF0\x9F\x98\x80", true},
        {R"("\ud83d.\ude00")", "\xEF\xBF\xBD.\xEF\xBF\xBD", true},
        {R"("\u12g")", "u12g", true},
        {R"("\q")", "q", true},
        {R"("\u0000")", std::string(1, '\0'), true},
        {"\"raw \xC3 byte\"", "raw \xC3 byte", true},
        {R"("open)", "open", false},
        {R"("ends in \)", "ends in \\", false},
        {R"("escaped quote \")", "escaped quote \"", false},
        {R"("")", "", true},
        {R"("stops" here")", "stops", true},
    };
    for (const DecodeCase& c : cases) {
        const JsonStringValue decoded = decode_json_string(c.token);
        EXPECT_EQ(decoded.text, c.text) << c.token;
        EXPECT_EQ(decoded.closed, c.closed) << c.token;
    }
}

TEST(JsonString, HexDigits) {
    // hex_digit writes lowercase and hex_value reads both cases. The rejected characters sit just
    // outside the digit and letter ranges in ASCII.
    for (unsigned v = 0; v < 16; ++v) EXPECT_EQ(hex_value(hex_digit(v)), static_cast<int>(v));
    EXPECT_EQ(hex_value('A'), 10);
    EXPECT_EQ(hex_value('f'), 15);
    EXPECT_EQ(hex_digit(0xAB), 'b');  // only the low four bits
    for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0'}) EXPECT_EQ(hex_value(c), -1) << c;
}

// The writer's other members, and a writer for texts read by a plain search
// for quoted keys: no value shows a quote or reads as one of its keys.
TEST(JsonString, WriterMembersAndKeySafeValues) {
    // add_fixed pads to the given number of decimals, so 0.1f with three becomes 0.100. add_json
    // copies its text verbatim, and add_unsigned keeps 2^64-1 exact.
    EXPECT_EQ(StateJsonWriter()
                  .add_unsigned("u", 18446744073709551615u)
                  .add_fixed("f", 2.0f, 3)
                  .add_fixed("g", 0.1f, 3)
                  .add_fixed("n", -7.3f, 1)
                  .add_json("a", "[1,{\"b\":2}]")
                  .finish(),
              R"({"u":18446744073709551615,"f":2.000,"g":0.100,"n":-7.3,"a":[1,{"b":2}]})");

    StateJsonWriter writer{"room", "draft"};
    writer.add_string("room", "draft").add_string("draft", "say \"room\"").add_string("x", "room");
    writer.add_string("y", "rooms").add_string("z", "");
    const std::string text = writer.finish();
    EXPECT_EQ(text, R"({"room":"\u0064raft","draft":"say \u0022room\u0022","x":"\u0072oom","y":"rooms","z":""})");
    // nlohmann's parser confirms that the escaped values decode back to the originals.
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    ASSERT_TRUE(parsed.is_object());
    EXPECT_EQ(parsed["room"], "draft");
    EXPECT_EQ(parsed["draft"], "say \"room\"");
    EXPECT_EQ(parsed["x"], "room");
}

}  // namespace
}  // namespace kelvane
