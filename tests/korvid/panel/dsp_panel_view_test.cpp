// The panel's view model without a host.
#include <gtest/gtest.h>

#include "korvid/panel/dsp_panel_view.h"

namespace kelvane::plugin::korvid {
namespace {

// Two catalogue types for the view functions: "eq" with one parameter "low" whose range starts at
// -12, and "gate" with none.
const std::vector<EffectType> kTypes = {
    {"eq", "Equalizer", {{"low", "Low", -12.0f, 12.0f, 0.5f, 0.0f}}},
    {"gate", "Gate", {}},
};

// The menu's first entry is a placeholder, so catalogue type i sits at menu index i+1. An empty
// catalogue gives only a placeholder that says none is offered.
TEST(DspPanelViewTest, MenuAndChainRows) {
    EXPECT_EQ(add_menu_items(kTypes), (std::vector<std::string>{"Add effect\u2026", "Equalizer", "Gate"}));
    EXPECT_EQ(add_menu_items({}), std::vector<std::string>{"Add effect\u2026 (the host offers none)"});
    const std::vector<ChainEffect> chain = {{7, "eq", "Equalizer", true, 1.0f, {}},
                                            {9, "gate", "Gate", false, 1.0f, {}}};
    // Each chain row carries the effect id as text and the display name, no detail, and "ON" or
    // "OFF" from the enabled flag.
    const std::vector<PanelRow> want = {{"7", "Equalizer", std::nullopt, "ON", 0, 1},
                                        {"9", "Gate", std::nullopt, "OFF", 0, 1}};
    EXPECT_EQ(chain_rows(chain), want);
}

TEST(DspPanelViewTest, TheParameterArea) {
    const std::vector<ChainEffect> chain = {
        {1, "eq", "Equalizer", true, 1.0f, {{"low", 3.0f}, {"tilt", 0.25f}}},
        {2, "gate", "Gate", true, 1.0f, {}},
    };
    struct Case {
        const char* what;
        int32_t selected;
        std::optional<std::string> hint;
        std::vector<std::string> labels;
    };
    // Both -1 and 2, which is one past the end of a two-effect chain, give the select hint. The
    // labels come from the catalogue where it knows the parameter id and from the id itself where
    // it doesn't.
    const Case cases[] = {
        {"nothing selected", -1, kSelectHint, {}},
        {"past the chain", 2, kSelectHint, {}},
        {"an effect without parameters", 1, kNoParameters, {}},
        {"catalogue label, or the id", 0, std::nullopt, {"Low", "tilt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ParamsView view = params_view(chain, c.selected, kTypes);
        EXPECT_EQ(view.hint, c.hint);
        std::vector<std::string> labels;
        for (const ParamRowView& row : view.rows) labels.push_back(row.label);
        EXPECT_EQ(labels, c.labels);
    }
    // Nothing on the chain to select: the hint says how to add one, or that none is offered.
    EXPECT_EQ(params_view({}, -1, kTypes).hint, kEmptyChainHint);
    EXPECT_EQ(params_view({}, -1, {}).hint, kEmptyChainNothingToAdd);
    const ParamsView eq = params_view(chain, 0, kTypes);
    // Only a parameter the catalogue describes has a known range, and the min is taken from there.
    EXPECT_TRUE(eq.rows[0].range_known);
    EXPECT_FLOAT_EQ(eq.rows[0].min, -12.0f);
    EXPECT_FALSE(eq.rows[1].range_known);  // "tilt" is not in the catalogue
    // An unknown parameter still keeps its param and effect ids, so the row can name what it
    // belongs to.
    EXPECT_EQ(eq.rows[1].param_id, "tilt");
    EXPECT_EQ(eq.rows[1].effect_id, 1u);
}

}  // namespace
}  // namespace kelvane::plugin::korvid
