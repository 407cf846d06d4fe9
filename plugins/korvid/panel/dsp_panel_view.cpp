/*
 * Works out what the add menu, chain list and parameter area show from the chain, the selection
 * and the effect catalogue alone, with no host calls. params_view picks a hint for an empty chain,
 * a selection off the chain, or an effect without parameters; otherwise it makes one row per
 * parameter. effect_at finds the selected effect and type_of finds its catalogue entry by type_id,
 * and param_row matches each parameter name against that entry's specs for a label and range. The
 * pointers returned point into the vectors passed in and stay valid only while those vectors are
 * unchanged.
 */
#include "korvid/panel/dsp_panel_view.h"

namespace kelvane::plugin::korvid {

std::vector<std::string> add_menu_items(const std::vector<EffectType>& types) {
    std::vector<std::string> items;
    // One slot more than the types, for the header item.
    items.reserve(types.size() + 1);
    // An empty menu would open onto nothing, with no word of why.
    items.emplace_back(types.empty() ? kAddMenuNothingOffered : "Add effect\u2026");
    for (const EffectType& type : types) items.push_back(type.display_name);
    return items;
}

std::vector<PanelRow> chain_rows(const std::vector<ChainEffect>& chain) {
    std::vector<PanelRow> rows;
    rows.reserve(chain.size());
    for (const ChainEffect& effect : chain) {
        // The effect id goes in as decimal text; the last two fields are always 0 and 1 for every
        // row.
        rows.push_back(PanelRow{std::to_string(effect.effect_id), effect.display_name, std::nullopt,
                                effect.enabled ? "ON" : "OFF", 0, 1});
    }
    return rows;
}

const ChainEffect* effect_at(const std::vector<ChainEffect>& chain, int32_t selected) {
    // Negative or past-end selections give null: on a three-effect chain, selected 3 gives null.
    if (selected < 0 || static_cast<size_t>(selected) >= chain.size()) return nullptr;
    return &chain[static_cast<size_t>(selected)];
}

const EffectType* type_of(const std::vector<EffectType>& types, const ChainEffect& effect) {
    for (const EffectType& type : types) {
        // With duplicate type ids, the first catalogue entry wins.
        if (type.type_id == effect.type_id) return &type;
    }
    return nullptr;
}

namespace {

ParamRowView param_row(const EffectType* type, const ChainEffect& effect, const std::string& name, float value) {
    ParamRowView row;
    row.label = name;
    row.value = value;
    row.effect_id = effect.effect_id;
    row.param_id = name;
    // An effect of unknown type keeps its parameter name as its label and range_known false, so
    // the 0 to 1 defaults are never used for a slider.
    if (type == nullptr) return row;
    for (const EffectParamSpec& spec : type->params) {
        // The first spec with a matching id supplies the label and range; later duplicates are
        // ignored.
        if (spec.id != name) continue;
        row.label = spec.label;
        row.range_known = true;
        row.min = spec.min;
        row.max = spec.max;
        row.step = spec.step;
        break;
    }
    return row;
}

}  // namespace

std::string empty_chain_text(const std::vector<ChainEffect>& chain, const std::vector<EffectType>& types) {
    if (!chain.empty()) return {};
    return types.empty() ? kEmptyChainNothingToAdd : kEmptyChainHint;
}

ParamsView params_view(const std::vector<ChainEffect>& chain, int32_t selected, const std::vector<EffectType>& types) {
    // The empty-chain case comes before the selection check, so its hint says how to add an effect
    // instead of asking for a selection.
    if (chain.empty()) return ParamsView{empty_chain_text(chain, types), {}};
    const ChainEffect* effect = effect_at(chain, selected);
    if (effect == nullptr) return ParamsView{kSelectHint, {}};
    if (effect->params.empty()) return ParamsView{kNoParameters, {}};
    ParamsView view;
    const EffectType* type = type_of(types, *effect);
    // Rows follow the order of effect->params, and every row shares the one type lookup.
    for (const auto& [name, value] : effect->params) view.rows.push_back(param_row(type, *effect, name, value));
    return view;
}

}  // namespace kelvane::plugin::korvid
