// Typed member reads: the right type gives the value, a wrong type, a missing
// key or a value that is not an object gives nothing, and nothing ever aborts.
#include "plugin_support/json_members.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace kelvane::json_members {
namespace {

// Shared fixture for every test below, parsed once. It holds one key per JSON type plus integer
// edge values: "u32max" is 2^32-1, "over" is 2^32, and "big" is 2^64-1, which fits uint64_t but
// not int64_t. "exp" holds 1000 written in exponent form.
const Json kObject = parse_text(R"({
    "text": "caf\u00e9 \"quoted\"", "yes": true, "no": false, "int": -7, "big": 18446744073709551615,
    "u32max": 4294967295, "over": 4294967296, "float": 1.5, "exp": 1e3, "null": null,
    "list": [1, "two"], "object": {"inner": 1}
})");

// Each row says which typed reads return something for that key. The "null" row has no typed read
// at all, yet member() still finds it.
TEST(JsonMembers, EachReadTakesOnlyItsOwnType) {
    // If the parse had failed, every row would quietly show no value, so this stops the test
    // first.
    ASSERT_TRUE(kObject.is_object());
    struct MemberReadCase {
        const char* key;
        bool string, boolean, number, array, object;
    };
    const MemberReadCase cases[] = {
        {"text", true, false, false, false, false},   {"yes", false, true, false, false, false},
        {"int", false, false, true, false, false},    {"float", false, false, true, false, false},
        {"null", false, false, false, false, false},  {"list", false, false, false, true, false},
        {"object", false, false, false, false, true}, {"missing", false, false, false, false, false},
    };
    for (const MemberReadCase& c : cases) {
        SCOPED_TRACE(c.key);
        // member() finds any present key, whatever its type, a null value included; only "missing"
        // is absent.
        EXPECT_EQ(member(kObject, c.key) != nullptr, std::string(c.key) != "missing");
        EXPECT_EQ(string_member(kObject, c.key) != nullptr, c.string);
        EXPECT_EQ(bool_member(kObject, c.key).has_value(), c.boolean);
        EXPECT_EQ(number_member(kObject, c.key).has_value(), c.number);
        EXPECT_EQ(array_member(kObject, c.key) != nullptr, c.array);
        EXPECT_EQ(object_member(kObject, c.key) != nullptr, c.object);
    }
    // The pointer is safe to dereference here because the loop above has already checked it for
    // "text".
    EXPECT_EQ(*string_member(kObject, "text"), "caf\xC3\xA9 \"quoted\"");  // escapes decoded by the parser
    EXPECT_EQ(bool_member(kObject, "no"), false);
    // Integers are read as double too.
    EXPECT_EQ(number_member(kObject, "int"), -7.0);
}

TEST(JsonMembers, IntegersAsWrittenThatTheTargetCanHold) {
    EXPECT_EQ(integer_member<int32_t>(kObject, "int"), -7);
    EXPECT_EQ(integer_member<uint32_t>(kObject, "int"), std::nullopt);  // below the range
    EXPECT_EQ(integer_member<uint32_t>(kObject, "u32max"), 4294967295u);
    EXPECT_EQ(integer_member<uint32_t>(kObject, "over"), std::nullopt);
    // 2^64-1 is above the int64_t maximum of 9223372036854775807, so the read gives nothing rather
    // than a wrapped value.
    EXPECT_EQ(integer_member<int64_t>(kObject, "big"), std::nullopt);
    EXPECT_EQ(integer_member<uint64_t>(kObject, "big"), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(integer_member<int32_t>(kObject, "float"), std::nullopt);  // 1.5 is no integer
    EXPECT_EQ(integer_member<int32_t>(kObject, "exp"), std::nullopt);    // nor is 1e3
    EXPECT_EQ(integer_member<int32_t>(kObject, "text"), std::nullopt);
    EXPECT_EQ(integer_member<int32_t>(kObject, "missing"), std::nullopt);
    // integer<T> does the same check on a bare value. 255 is the uint8_t maximum, and 256 is one
    // past it.
    EXPECT_EQ(integer<uint8_t>(Json(255)), 255);
    EXPECT_EQ(integer<uint8_t>(Json(256)), std::nullopt);
}

// The _or reads return the default both for an absent key and for a key holding another type.
TEST(JsonMembers, DefaultsForWhatIsMissingOrOfAnotherType) {
    EXPECT_EQ(string_or(kObject, "yes", "fallback"), "fallback");
    EXPECT_EQ(string_or(kObject, "missing", "fallback"), "fallback");
    // "int" holds a number, so the default true comes back; "no" holds a real false, so its
    // default is ignored.
    EXPECT_EQ(bool_or(kObject, "int", true), true);
    EXPECT_EQ(bool_or(kObject, "no", true), false);
    // Not an object at all: every member is missing.
    for (const Json& not_object : {Json(), Json(3), Json("text"), Json::array({1}), parse_text("{broken")}) {
        // A discarded parse result, here from "{broken", behaves like null, a number, a string or
        // an array: it has no members to find.
        EXPECT_EQ(member(not_object, "text"), nullptr);
        EXPECT_EQ(string_or(not_object, "text", "d"), "d");
        EXPECT_EQ(integer_member<int32_t>(not_object, "int"), std::nullopt);
    }
}

TEST(JsonMembers, ParseAndDumpNeverThrow) {
    // A null pointer, an empty text and a truncated object each give a discarded value rather than
    // an exception.
    EXPECT_TRUE(parse_text(static_cast<const char*>(nullptr)).is_discarded());
    EXPECT_TRUE(parse_text("").is_discarded());
    EXPECT_TRUE(parse_text("{\"a\":").is_discarded());
    // The view is five bytes long, so only "[1,2]" is parsed and "xyz" is never seen.
    EXPECT_EQ(parse_text(std::string_view("[1,2]xyz", 5)), Json::array({1, 2}));
    // Keys in byte order, compact, invalid UTF-8 replaced instead of an abort.
    Json value = {{"b", 1}, {"a", std::string("x\xFF")}};
    // "a" comes out before "b" although it was added second. The stray byte 0xFF becomes EF BF BD,
    // the UTF-8 form of U+FFFD.
    EXPECT_EQ(dump_text(value), "{\"a\":\"x\xEF\xBF\xBD\",\"b\":1}");
}

// Doubles past the float maximum, about 3.4e38, become infinity with their sign kept, and NaN
// stays NaN.
TEST(JsonMembers, FloatsBeyondTheirRangeBecomeInfinities) {
    EXPECT_EQ(to_float(0.5), 0.5f);
    EXPECT_EQ(to_float(1e300), std::numeric_limits<float>::infinity());
    EXPECT_EQ(to_float(-1e300), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(to_float(std::nan(""))));
}

}  // namespace
}  // namespace kelvane::json_members
