// What the panel's buttons, menu, list and sliders do. Each action that calls
// the host marks the chain stale, so the next update re-reads it.
#include <optional>

#include "korvid/panel/dsp_panel.h"
#include "korvid/panel/panel_text.h"

namespace kelvane::plugin::korvid {

void DspPanel::select(int32_t index) {
    panel_.writer().shows_list_selection(chain_list_, index);
    selected_ = index;
    rebuild_params();
}

void DspPanel::add_selected(int32_t index) {
    // Item 0 is "Add effect…" itself.
    if (index < 1 || static_cast<size_t>(index - 1) >= effect_types_.size()) return;
    const int32_t position = selected_ < 0 ? 0 : selected_ + 1;
    // Absent entry or refused insert: the selection and the chain stay as they were.
    const std::optional<int32_t> inserted = panel_.host().dsp_insert_effect(
        "playback", effect_types_[static_cast<size_t>(index - 1)].type_id.c_str(), position);
    if (inserted.value_or(0) != 0) {
        selected_ = position;
        chain_dirty_ = true;
    }
    panel_.writer().selected_index(add_menu_, 0);
}

void DspPanel::remove() {
    const ChainEffect* effect = effect_at(chain_, selected_);
    if (effect == nullptr) return;
    panel_.host().dsp_remove_effect(effect->effect_id);
    // The selection stays; the reload pulls it back onto the chain.
    chain_dirty_ = true;
}

void DspPanel::bypass() {
    const ChainEffect* effect = effect_at(chain_, selected_);
    if (effect == nullptr) return;
    panel_.host().dsp_set_enabled(effect->effect_id, effect->enabled ? 0 : 1);
    chain_dirty_ = true;
}

void DspPanel::move_up() {
    if (selected_ < 1 || static_cast<size_t>(selected_) >= chain_.size()) return;
    const uint32_t id = chain_[static_cast<size_t>(selected_)].effect_id;
    panel_.host().dsp_move_effect(id, selected_ - 1);
    --selected_;
    chain_dirty_ = true;
}

void DspPanel::move_down() {
    if (selected_ < 0 || static_cast<size_t>(selected_) + 1 >= chain_.size()) return;
    const uint32_t id = chain_[static_cast<size_t>(selected_)].effect_id;
    panel_.host().dsp_move_effect(id, selected_ + 1);
    ++selected_;
    chain_dirty_ = true;
}

void DspPanel::reset() {
    const ChainEffect* effect = effect_at(chain_, selected_);
    if (effect == nullptr || effect_types_.empty()) return;
    const EffectType* type = type_of(effect_types_, *effect);
    if (type == nullptr) return;
    for (const EffectParamSpec& spec : type->params) {
        panel_.host().dsp_set_param(effect->effect_id, spec.id.c_str(), spec.default_value);
    }
    chain_dirty_ = true;
}

void DspPanel::set_param(const ParamRowView& row, WidgetHandle value_label, float value) {
    panel_.host().dsp_set_param(row.effect_id, row.param_id.c_str(), value);
    // Only the value label changes: a rebuild would replace the slider being dragged.
    param_writer_.text(value_label, param_value_text(value));
}

}  // namespace kelvane::plugin::korvid
