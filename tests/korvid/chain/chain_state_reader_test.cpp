/*
 * Checks how parse_chain_state turns the host's chain text into a list of effects. One table test
 * holds most cases: each pairs a text with a check on the list that comes back, and all of them
 * run in one loop. The text is built with playback(), which wraps effect objects in a single bus
 * named "playback". One case uses one_effect_with(), a fully filled effect that takes one more
 * member. Null text and a chain of a thousand effects have tests of their own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "korvid/chain/chain_state_reader.h"

namespace kelvane::plugin::korvid {
namespace {

using Params = std::vector<std::pair<std::string, float>>;

// The effects text goes in as it is, so a case can pass several comma-separated objects or values
// that are not objects.
std::string playback(const std::string& effects) {
    return R"({"buses":[{"bus":"playback","effects":[)" + effects + "]}]}";
}

// A table row: name labels the row's failures, text is handed to the parser, and check gets the
// list the parser returned.
struct ChainCase {
    const char* name;
    std::string text;
    std::function<void(const std::vector<ChainEffect>&)> check;
};

void expect_empty(const std::vector<ChainEffect>& chain) {
    EXPECT_TRUE(chain.empty());
}

// One effect whose every field but the one under test is well formed.
std::string one_effect_with(const std::string& member) {
    // Enabled is false and wet is 0.5, away from the defaults true and 1.0, so "all fields read"
    // can tell a value that was read from one that was defaulted. The "x":0 member shows that an
    // unknown member does not disturb the rest.
    return playback(R"({"effect_id":3,"type_id":"eq","display_name":"EQ","enabled":false,"wet":0.5,)"
                    R"("params":{"gain":2}, )" +
                    member + "}");
}

// Besides the bus and field cases, the effect_id rows fix its range: only a whole number from 0 to
// 4294967295 is kept. The values -1, 1.5, 4294967296 and the text "12" all give 0.
TEST(ParseChainState, Table) {
    const std::vector<ChainCase> cases = {
        {"null-like empty text", "", expect_empty},
        {"not JSON", R"({"buses":[)", expect_empty},
        {"top-level array", R"([{"bus":"playback","effects":[{"effect_id":1}]}])", expect_empty},
        {"top-level string", R"("playback")", expect_empty},
        {"no buses", R"({"effects":[]})", expect_empty},
        {"buses not an array", R"({"buses":{"bus":"playback","effects":[{"effect_id":1}]}})", expect_empty},
        {"music then playback", R"({"buses":[{"bus":"music","effects":[{"effect_id":9}]},
                                             {"bus":"playback","effects":[{"effect_id":1,"type_id":"eq"},
                                                                          {"effect_id":2,"type_id":"comp"}]}]})",
         [](const auto& c) {
             // The music bus comes first but is skipped, and the playback effects keep their text
             // order.
             ASSERT_EQ(c.size(), 2u);
             EXPECT_EQ(c[0].effect_id, 1u);
             EXPECT_EQ(c[0].type_id, "eq");
             EXPECT_EQ(c[1].effect_id, 2u);
             EXPECT_EQ(c[1].type_id, "comp");
         }},
        {"playback without effects is passed over", R"({"buses":[{"bus":"playback"},
                                             {"bus":"playback","effects":"none"},
                                             {"bus":"playback","effects":[{"effect_id":7}]},
                                             {"bus":"playback","effects":[{"effect_id":8}]}]})",
         [](const auto& c) {
             // The first playback bus whose effects is an array wins, so the later bus holding 8
             // is never read.
             ASSERT_EQ(c.size(), 1u);
             EXPECT_EQ(c[0].effect_id, 7u);
         }},
        {"an empty playback chain stops the search", R"({"buses":[{"bus":"playback","effects":[]},
                                             {"bus":"playback","effects":[{"effect_id":8}]}]})",
         expect_empty},
        {"bus names are exact", R"({"buses":[{"bus":"Playback","effects":[{"effect_id":1}]},
                                             {"bus":"playback ","effects":[{"effect_id":2}]}]})",
         expect_empty},
        {"bus that is not an object or has a non-text name", R"({"buses":[7, null, ["playback"],
                                             {"bus":1,"effects":[{"effect_id":5}]},
                                             {"bus":"playback","effects":[{"effect_id":6}]}]})",
         [](const auto& c) {
             // Only the last bus counts: 7, null and the array are not objects, and bus 1 has a
             // number for a name, so effect 5 is not taken even though its effects list is well
             // formed.
             ASSERT_EQ(c.size(), 1u);
             EXPECT_EQ(c[0].effect_id, 6u);
         }},
        {"params in ascending name order", playback(R"({"effect_id":1,"params":{"wet_gain":0.5,"cutoff":1200}})"),
         [](const auto& c) {
             ASSERT_EQ(c.size(), 1u);
             // Params come out sorted by name, not in text order: cutoff is written second but
             // listed first.
             EXPECT_EQ(c[0].params, (Params{{"cutoff", 1200.0f}, {"wet_gain", 0.5f}}));
         }},
        {"missing enabled and wet", playback(R"({"effect_id":4,"type_id":"delay","display_name":"Delay"})"),
         [](const auto& c) {
             ASSERT_EQ(c.size(), 1u);
             EXPECT_EQ(c[0].effect_id, 4u);
             EXPECT_EQ(c[0].display_name, "Delay");
             // A missing enabled gives true and a missing wet gives 1.0. A missing params member
             // gives an empty list.
             EXPECT_TRUE(c[0].enabled);
             EXPECT_FLOAT_EQ(c[0].wet, 1.0f);
             EXPECT_TRUE(c[0].params.empty());
         }},
        {"all fields read", one_effect_with(R"("x":0)"),
         [](const auto& c) {
             ASSERT_EQ(c.size(), 1u);
             EXPECT_EQ(c[0].effect_id, 3u);
             EXPECT_EQ(c[0].type_id, "eq");
             EXPECT_EQ(c[0].display_name, "EQ");
             EXPECT_FALSE(c[0].enabled);
             EXPECT_FLOAT_EQ(c[0].wet, 0.5f);
             EXPECT_EQ(c[0].params, (Params{{"gain", 2.0f}}));
         }},
        {"effects that are not objects are skipped",
         playback(R"(1, "eq", null, [{"effect_id":5}], true, {"effect_id":2})"),
         [](const auto& c) {
             // Only objects count as effects, and the nested array holding effect 5 is not
             // searched.
             ASSERT_EQ(c.size(), 1u);
             EXPECT_EQ(c[0].effect_id, 2u);
         }},
        {"effect_id -1", playback(R"({"effect_id":-1})"), [](const auto& c) { EXPECT_EQ(c.at(0).effect_id, 0u); }},
        {"effect_id 1.5", playback(R"({"effect_id":1.5})"), [](const auto& c) { EXPECT_EQ(c.at(0).effect_id, 0u); }},
        {"effect_id 4294967296", playback(R"({"effect_id":4294967296})"),
         [](const auto& c) { EXPECT_EQ(c.at(0).effect_id, 0u); }},
        {"effect_id 4294967295", playback(R"({"effect_id":4294967295})"),
         [](const auto& c) { EXPECT_EQ(c.at(0).effect_id, 4294967295u); }},
        {"effect_id as text", playback(R"({"effect_id":"12"})"),
         [](const auto& c) { EXPECT_EQ(c.at(0).effect_id, 0u); }},
        {"type_id of the wrong type", playback(R"({"effect_id":1,"type_id":5,"display_name":["x"]})"),
         [](const auto& c) {
             // A text field of the wrong type becomes empty text rather than dropping the effect.
             EXPECT_EQ(c.at(0).type_id, "");
             EXPECT_EQ(c.at(0).display_name, "");
         }},
        {"enabled as a number", playback(R"({"effect_id":1,"enabled":0})"),
         [](const auto& c) { EXPECT_TRUE(c.at(0).enabled); }},
        {"enabled null", playback(R"({"effect_id":1,"enabled":null})"),
         [](const auto& c) { EXPECT_TRUE(c.at(0).enabled); }},
        {"wet as text", playback(R"({"effect_id":1,"wet":"0.3"})"),
         [](const auto& c) { EXPECT_FLOAT_EQ(c.at(0).wet, 1.0f); }},
        {"params not an object", playback(R"({"effect_id":1,"params":[["gain",1]]})"),
         [](const auto& c) { EXPECT_TRUE(c.at(0).params.empty()); }},
        {"params null", playback(R"({"effect_id":1,"params":null})"),
         [](const auto& c) { EXPECT_TRUE(c.at(0).params.empty()); }},
        {"param values that are not numbers are skipped",
         playback(R"({"effect_id":1,"params":{"a":"1","b":null,"c":true,"d":[1],"e":{"v":1},"f":-2.5,"g":3}})"),
         [](const auto& c) {
             // Only numeric values are kept, here f and g, and they stay in name order.
             EXPECT_EQ(c.at(0).params, (Params{{"f", -2.5f}, {"g", 3.0f}}));
         }},
    };
    // All rows run in one test, so SCOPED_TRACE puts the row's name on any failure. Without it, a
    // failing row could not be told apart from the others.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        tc.check(parse_chain_state(tc.text.c_str()));
    }
}

// A null pointer gives an empty list, the same as empty text.
TEST(ParseChainState, NullText) {
    EXPECT_TRUE(parse_chain_state(nullptr).empty());
}

// Checks that order is kept and that a thousand effects are all read.
TEST(ParseChainState, AThousandEffectsInOrder) {
    std::string effects;
    for (int i = 1; i <= 1000; ++i) {
        if (i > 1) effects += ",";
        effects += R"({"effect_id":)" + std::to_string(i) + R"(,"type_id":"t)" + std::to_string(i) +
                   R"(","params":{"v":)" + std::to_string(i) + "}}";
    }
    const auto chain = parse_chain_state(playback(effects).c_str());
    ASSERT_EQ(chain.size(), 1000u);
    for (size_t i = 0; i < chain.size(); ++i) {
        // Ids start at 1, so entry i holds i + 1.
        ASSERT_EQ(chain[i].effect_id, i + 1);
        ASSERT_EQ(chain[i].type_id, "t" + std::to_string(i + 1));
        // Each effect has just one param, "v", so at(0) is that param's value.
        ASSERT_EQ(chain[i].params.at(0).second, static_cast<float>(i + 1));
    }
}

}  // namespace
}  // namespace kelvane::plugin::korvid
