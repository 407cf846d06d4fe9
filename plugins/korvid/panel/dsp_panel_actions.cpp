// What the panel's buttons, menu, list and sliders do. Each action that calls
// the host marks the chain stale, so the next update re-reads it.
#include <optional>

#include "korvid/panel/dsp_panel.h"
#include "korvid/panel/panel_text.h"

namespace kelvane::plugin::korvid {
namespace {

DspPanel* usable_panel(void* user) {
    auto* panel = static_cast<DspPanel*>(user);
    return panel != nullptr && !panel->failed() ? panel : nullptr;
}

}  // namespace

void DspPanel::on_add_selected(int32_t index, int32_t, void* user) {
    if (DspPanel* panel = usable_panel(user)) panel->add_selected(index);
}

void DspPanel::on_chain_selected(int32_t index, int32_t, void* user) {
    if (DspPanel* panel = usable_panel(user)) {
        panel->selected_ = index;
        panel->rebuild_params();
    }
}

void DspPanel::on_remove(void* user) {
    if (DspPanel* panel = usable_panel(user)) panel->remove();
}

void DspPanel::on_bypass(void* user) {
    if (DspPanel* panel = usable_panel(user)) panel->bypass();
}

void DspPanel::on_move_up(void* user) {
    if (DspPanel* panel = usable_panel(user)) panel->move_up();
}

void DspPanel::on_move_down(void* user) {
    if (DspPanel* panel = usable_panel(user)) panel->move_down();
}

void DspPanel::on_reset(void* user) {
    if (DspPanel* panel = usable_panel(user)) panel->reset();
}

void DspPanel::on_param_changed(float value, void* user) {
    const auto* binding = static_cast<const ParamBinding*>(user);
    if (binding == nullptr || binding->host.raw() == nullptr || binding->panel == nullptr) return;
    binding->host.dsp_set_param(binding->effect_id, binding->param_id.c_str(), value);
    // Only the value label changes: a rebuild would replace the slider being dragged.
    if (binding->value_label != 0) binding->host.set_text(binding->value_label, param_value_text(value).c_str());
}

void DspPanel::add_selected(int32_t index) {
    // Item 0 is "Add effect…" itself.
    if (index < 1 || static_cast<size_t>(index - 1) >= effect_types_.size()) return;
    const int32_t position = selected_ < 0 ? 0 : selected_ + 1;
    // Absent entry or refused insert: the selection and the chain stay as they were.
    const std::optional<int32_t> inserted =
        host_.dsp_insert_effect("playback", effect_types_[static_cast<size_t>(index - 1)].type_id.c_str(), position);
    if (inserted.value_or(0) != 0) {
        selected_ = position;
        chain_dirty_ = true;
    }
    host_.set_selected_index(add_menu_, 0);
}

void DspPanel::remove() {
    const ChainEffect* effect = selected_effect();
    if (effect == nullptr) return;
    host_.dsp_remove_effect(effect->effect_id);
    // The selection stays; the reload pulls it back onto the chain.
    chain_dirty_ = true;
}

void DspPanel::bypass() {
    const ChainEffect* effect = selected_effect();
    if (effect == nullptr) return;
    host_.dsp_set_enabled(effect->effect_id, effect->enabled ? 0 : 1);
    chain_dirty_ = true;
}

void DspPanel::move_up() {
    if (selected_ < 1 || static_cast<size_t>(selected_) >= chain_.size()) return;
    const uint32_t id = chain_[static_cast<size_t>(selected_)].effect_id;
    host_.dsp_move_effect(id, selected_ - 1);
    --selected_;
    chain_dirty_ = true;
}

void DspPanel::move_down() {
    if (selected_ < 0 || static_cast<size_t>(selected_) + 1 >= chain_.size()) return;
    const uint32_t id = chain_[static_cast<size_t>(selected_)].effect_id;
    host_.dsp_move_effect(id, selected_ + 1);
    ++selected_;
    chain_dirty_ = true;
}

void DspPanel::reset() {
    const ChainEffect* effect = selected_effect();
    if (effect == nullptr || effect_types_.empty()) return;
    const EffectType* type = type_of(*effect);
    if (type == nullptr) return;
    for (const EffectParamSpec& spec : type->params) {
        host_.dsp_set_param(effect->effect_id, spec.id.c_str(), spec.default_value);
    }
    chain_dirty_ = true;
}

}  // namespace kelvane::plugin::korvid
