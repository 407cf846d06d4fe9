// What the panel's buttons, menu, list and sliders do. Each action that calls
// the host marks the chain stale, so the next update re-reads it. An action
// that cannot be done tells the person why in a notification: a button that
// silently does nothing reads as a broken panel.
#include <optional>
#include <string>

#include "korvid/panel/dsp_panel.h"
#include "korvid/panel/panel_text.h"

namespace kelvane::plugin::korvid {
namespace {

constexpr const char* kSelectFirst = "Select an effect in the chain first";

}  // namespace

const ChainEffect* DspPanel::selected_effect(const char* action) const {
    const ChainEffect* effect = effect_at(chain_, selected_);
    if (effect != nullptr) return effect;
    // On an empty chain there is nothing to select: the person needs to add an effect first.
    const std::string empty = empty_chain_text(chain_, effect_types_);
    notices_.tell(std::string(action) + ": " + (empty.empty() ? kSelectFirst : empty), NoticeLevel::info);
    return nullptr;
}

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
    const EffectType& type = effect_types_[static_cast<size_t>(index - 1)];
    const std::optional<int32_t> inserted = panel_.host().dsp_insert_effect("playback", type.type_id.c_str(), position);
    if (inserted.value_or(0) != 0) {
        selected_ = position;
        chain_dirty_ = true;
    } else if (!inserted) {
        notices_.tell("Could not add " + type.display_name + ": this host cannot change its effect chain",
                      NoticeLevel::warn);
    } else {
        notices_.tell("Could not add " + type.display_name + ": the host refused to insert it into the playback chain",
                      NoticeLevel::warn);
    }
    panel_.writer().selected_index(add_menu_, 0);
}

void DspPanel::remove() {
    const ChainEffect* effect = selected_effect("Remove");
    if (effect == nullptr) return;
    panel_.host().dsp_remove_effect(effect->effect_id);
    // The selection stays; the reload pulls it back onto the chain.
    chain_dirty_ = true;
}

void DspPanel::bypass() {
    const ChainEffect* effect = selected_effect("Bypass");
    if (effect == nullptr) return;
    panel_.host().dsp_set_enabled(effect->effect_id, effect->enabled ? 0 : 1);
    chain_dirty_ = true;
}

void DspPanel::move_up() {
    const ChainEffect* effect = selected_effect("Move up");
    if (effect == nullptr) return;
    if (selected_ == 0) {
        notices_.tell(effect->display_name + " is already first in the chain", NoticeLevel::info);
        return;
    }
    const uint32_t id = chain_[static_cast<size_t>(selected_)].effect_id;
    panel_.host().dsp_move_effect(id, selected_ - 1);
    --selected_;
    chain_dirty_ = true;
}

void DspPanel::move_down() {
    const ChainEffect* effect = selected_effect("Move down");
    if (effect == nullptr) return;
    if (static_cast<size_t>(selected_) + 1 == chain_.size()) {
        notices_.tell(effect->display_name + " is already last in the chain", NoticeLevel::info);
        return;
    }
    const uint32_t id = chain_[static_cast<size_t>(selected_)].effect_id;
    panel_.host().dsp_move_effect(id, selected_ + 1);
    ++selected_;
    chain_dirty_ = true;
}

void DspPanel::reset() {
    const ChainEffect* effect = selected_effect("Reset");
    if (effect == nullptr) return;
    const EffectType* type = type_of(effect_types_, *effect);
    if (type == nullptr) {
        notices_.tell("Reset: the host's effect catalogue gives no default values for " + effect->display_name,
                      NoticeLevel::warn);
        return;
    }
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
