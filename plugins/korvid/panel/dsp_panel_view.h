#pragma once
// What a DspPanel shows, worked out from its records without a host: the add
// menu, the chain list and the parameter area.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/chain/effect_records.h"
#include "plugin_support/panel/widget_writer.h"

namespace kelvane::plugin::korvid {

inline constexpr const char* kSelectHint = "Select an effect to see parameters";
inline constexpr const char* kNoParameters = "No parameters";
// With nothing on the chain there is nothing to select: the hint says what to do instead.
inline constexpr const char* kEmptyChainHint = "The chain is empty: add an effect from the \"Add effect\u2026\" menu";
inline constexpr const char* kEmptyChainNothingToAdd =
    "The chain is empty, and the host offers no effects to add to it";
// The add menu's first item when the catalogue has nothing in it.
inline constexpr const char* kAddMenuNothingOffered = "Add effect\u2026 (the host offers none)";
// Shown in place of the slider of a parameter the catalogue does not
// describe: a range made up for it (0 to 1 for a value of -6) would set
// values the person never chose the moment the slider is touched.
inline constexpr const char* kRangeUnknown =
    "Range unknown (the host's effect catalogue does not describe it), so no slider";

// One row of the parameter area: a slider when the catalogue gives the range.
struct ParamRowView {
    std::string label;
    bool range_known = false;  // min, max and step are the catalogue's
    float min = 0.0f;
    float max = 1.0f;
    float step = 0.01f;
    float value = 0.0f;
    uint32_t effect_id = 0;
    std::string param_id;  // what the slider tunes
};

// The parameter area: a hint in place of the rows, or the rows.
struct ParamsView {
    std::optional<std::string> hint;
    std::vector<ParamRowView> rows;
};

// "Add effect…", then each type's display name in catalogue order; with no
// type, the first item says that there is none to add.
std::vector<std::string> add_menu_items(const std::vector<EffectType>& types);

// One row per effect: the id, the display name, "ON" or "OFF", flags 1.
std::vector<PanelRow> chain_rows(const std::vector<ChainEffect>& chain);

// The effect at `selected`, or null when the selection is not on the chain.
const ChainEffect* effect_at(const std::vector<ChainEffect>& chain, int32_t selected);
// The catalogue entry of an effect's type, or null.
const EffectType* type_of(const std::vector<EffectType>& types, const ChainEffect& effect);

// The selected effect's parameters in their order, each with its catalogue
// label and range (named by its id, its range unknown, when the catalogue has
// none), or the hint when nothing is selected or the effect has none; on an
// empty chain the hint says how to add an effect, or that none is offered.
ParamsView params_view(const std::vector<ChainEffect>& chain, int32_t selected, const std::vector<EffectType>& types);

// What the parameter area says about an empty chain; empty while the chain
// holds an effect.
std::string empty_chain_text(const std::vector<ChainEffect>& chain, const std::vector<EffectType>& types);

}  // namespace kelvane::plugin::korvid
