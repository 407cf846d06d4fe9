/*
 * Checks how parse_effect_types turns the host's effect catalogue text into types with parameter
 * specs. Each table row pairs a text with a check, and one_param() wraps a single parameter in a
 * one-type catalogue. only_param() pulls out that parameter, or reports a failure and hands back a
 * placeholder. The rows fix the fallback rules for ranges and defaults. Separate tests cover null
 * text and a thousand types.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "korvid/chain/effect_catalogue_reader.h"

namespace kelvane::plugin::korvid {
namespace {

// A table row: name labels the row's failures, text is parsed, and check gets the list of types.
struct CatalogueCase {
    const char* name;
    std::string text;
    std::function<void(const std::vector<EffectType>&)> check;
};

std::string one_param(const std::string& param) {
    return R"({"effect_types":[{"type_id":"eq","display_name":"EQ","params":[)" + param + "]}]}";
}

void expect_empty(const std::vector<EffectType>& types) {
    EXPECT_TRUE(types.empty());
}

// The four numbers are compared with EXPECT_FLOAT_EQ, which allows a few units in the last place,
// so a literal like 0.01f matches the parsed value.
void expect_range(const EffectParamSpec& p, float min, float max, float step, float def) {
    EXPECT_FLOAT_EQ(p.min, min);
    EXPECT_FLOAT_EQ(p.max, max);
    EXPECT_FLOAT_EQ(p.step, step);
    EXPECT_FLOAT_EQ(p.default_value, def);
}

// The parameter of a one-parameter catalogue, or a failure.
const EffectParamSpec& only_param(const std::vector<EffectType>& t) {
    // The placeholder is static so the returned reference stays valid after the call. This lets
    // the checks read it even when the shape is wrong.
    static const EffectParamSpec none{"<missing>", "", 0, 0, 0, 0};
    if (t.size() != 1 || t[0].params.size() != 1) {
        ADD_FAILURE() << "expected one type with one parameter";
        return none;
    }
    return t[0].params[0];
}

// The rows fix these rules. Each of min, max, step and default that is missing or not a number
// takes its own fallback: 0, 1, 0.01 and 0. Then max not above min, or a negative step, resets the
// range to 0..1 step 0.01 but keeps the default; "5..5" keeps default 5. A zero step is kept. A
// value beyond float range resets all four numbers, the default too.
TEST(ParseEffectTypes, Table) {
    const std::vector<CatalogueCase> cases = {
        {"empty text", "", expect_empty},
        {"not JSON", "effect_types", expect_empty},
        {"top-level array", R"([{"type_id":"eq"}])", expect_empty},
        {"no effect_types", R"({"types":[{"type_id":"eq"}]})", expect_empty},
        {"effect_types not an array", R"({"effect_types":{"type_id":"eq"}})", expect_empty},
        {"effect_types null", R"({"effect_types":null})", expect_empty},
        {"types in text order with all fields",
         R"({"effect_types":[
              {"type_id":"eq","display_name":"Equalizer","params":[
                  {"id":"low","label":"Low","min":-12,"max":12,"step":0.5,"default":0},
                  {"id":"high","label":"High","min":-12,"max":12,"step":0.5,"default":3}]},
              {"type_id":"comp","display_name":"Compressor"}]})",
         [](const auto& t) {
             ASSERT_EQ(t.size(), 2u);
             EXPECT_EQ(t[0].type_id, "eq");
             EXPECT_EQ(t[0].display_name, "Equalizer");
             ASSERT_EQ(t[0].params.size(), 2u);
             EXPECT_EQ(t[0].params[0].id, "low");
             EXPECT_EQ(t[0].params[0].label, "Low");
             expect_range(t[0].params[0], -12, 12, 0.5f, 0);
             EXPECT_EQ(t[0].params[1].id, "high");
             expect_range(t[0].params[1], -12, 12, 0.5f, 3);
             EXPECT_EQ(t[1].type_id, "comp");
             EXPECT_TRUE(t[1].params.empty());
         }},
        {"parameter with only id", one_param(R"({"id":"mix"})"),
         [](const auto& t) {
             // With only an id, the label is empty and every number takes its fallback.
             const auto& p = only_param(t);
             EXPECT_EQ(p.id, "mix");
             EXPECT_EQ(p.label, "");
             expect_range(p, 0, 1, 0.01f, 0);
         }},
        {"types that are not objects are skipped",
         R"({"effect_types":[1,"eq",null,[{"type_id":"x"}],{"type_id":"rev"}]})",
         [](const auto& t) {
             // Only objects count as types, and the nested array holding "x" is not searched.
             ASSERT_EQ(t.size(), 1u);
             EXPECT_EQ(t[0].type_id, "rev");
         }},
        {"texts of the wrong type", R"({"effect_types":[{"type_id":5,"display_name":null}]})",
         [](const auto& t) {
             ASSERT_EQ(t.size(), 1u);
             // A text of the wrong type becomes empty text, and the type is still kept.
             EXPECT_EQ(t[0].type_id, "");
             EXPECT_EQ(t[0].display_name, "");
         }},
        {"params not an array", R"({"effect_types":[{"type_id":"eq","params":{"id":"low"}}]})",
         [](const auto& t) { EXPECT_TRUE(t.at(0).params.empty()); }},
        {"params that are not objects are skipped", one_param(R"(1, "low", null, {"id":"gain"})"),
         [](const auto& t) { EXPECT_EQ(only_param(t).id, "gain"); }},
        {"min as text", one_param(R"({"id":"g","min":"-1","max":4})"),
         [](const auto& t) { expect_range(only_param(t), 0, 4, 0.01f, 0); }},
        {"max null", one_param(R"({"id":"g","min":-4,"max":null})"),
         [](const auto& t) { expect_range(only_param(t), -4, 1, 0.01f, 0); }},
        {"step as a boolean", one_param(R"({"id":"g","min":0,"max":10,"step":true})"),
         [](const auto& t) { expect_range(only_param(t), 0, 10, 0.01f, 0); }},
        {"default as an array", one_param(R"({"id":"g","default":[0.5]})"),
         [](const auto& t) { expect_range(only_param(t), 0, 1, 0.01f, 0); }},
        {"id and label of the wrong type", one_param(R"({"id":1,"label":{"x":1}})"),
         [](const auto& t) {
             // Each call checks the shape again, so a wrong shape is reported twice.
             EXPECT_EQ(only_param(t).id, "");
             EXPECT_EQ(only_param(t).label, "");
         }},
        {"max not above min", one_param(R"({"id":"g","min":5,"max":5,"step":1,"default":5})"),
         [](const auto& t) { expect_range(only_param(t), 0, 1, 0.01f, 5); }},
        {"max below min", one_param(R"({"id":"g","min":5,"max":-5,"step":1})"),
         [](const auto& t) { expect_range(only_param(t), 0, 1, 0.01f, 0); }},
        {"negative step", one_param(R"({"id":"g","min":0,"max":10,"step":-1})"),
         [](const auto& t) { expect_range(only_param(t), 0, 1, 0.01f, 0); }},
        {"zero step is kept", one_param(R"({"id":"g","min":0,"max":10,"step":0})"),
         [](const auto& t) { expect_range(only_param(t), 0, 10, 0, 0); }},
        {"max beyond float range", one_param(R"({"id":"g","min":0,"max":1e39,"step":1})"),
         [](const auto& t) { expect_range(only_param(t), 0, 1, 0.01f, 0); }},
        {"min beyond float range", one_param(R"({"id":"g","min":-1e300,"max":1})"),
         [](const auto& t) { expect_range(only_param(t), 0, 1, 0.01f, 0); }},
        {"step beyond float range", one_param(R"({"id":"g","min":0,"max":2,"step":1e40})"),
         [](const auto& t) { expect_range(only_param(t), 0, 1, 0.01f, 0); }},
        {"default beyond float range", one_param(R"({"id":"g","min":0,"max":2,"step":1,"default":-1e40})"),
         [](const auto& t) { expect_range(only_param(t), 0, 1, 0.01f, 0); }},
    };
    // SCOPED_TRACE names the failing row, since all the rows share one test.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        tc.check(parse_effect_types(tc.text.c_str()));
    }
}

// A null pointer gives an empty list.
TEST(ParseEffectTypes, NullText) {
    EXPECT_TRUE(parse_effect_types(nullptr).empty());
}

TEST(ParseEffectTypes, AThousandTypesInOrder) {
    std::string text = R"({"effect_types":[)";
    for (int i = 0; i < 1000; ++i) {
        if (i > 0) text += ",";
        // Max is i + 1 so every max is above the fallback min of 0. With i alone, type 0 would get
        // max 0, which is not above min, and would fall back to 1.
        text +=
            R"({"type_id":"t)" + std::to_string(i) + R"(","params":[{"id":"p","max":)" + std::to_string(i + 1) + "}]}";
    }
    text += "]}";
    const auto types = parse_effect_types(text.c_str());
    ASSERT_EQ(types.size(), 1000u);
    for (size_t i = 0; i < types.size(); ++i) {
        ASSERT_EQ(types[i].type_id, "t" + std::to_string(i));
        // Each type keeps its own max, which shows the types are read in text order.
        ASSERT_FLOAT_EQ(types[i].params.at(0).max, static_cast<float>(i + 1));
    }
}

}  // namespace
}  // namespace kelvane::plugin::korvid
