#include "korvid/panel/dsp_panel.h"

#include "korvid/panel/panel_text.h"

namespace kelvane::plugin::korvid {
namespace {

constexpr int32_t kStyleNormal = 0;
constexpr int32_t kStyleTitle = 1;
constexpr int32_t kStyleSmall = 2;
constexpr int32_t kStyleMuted = 3;
constexpr int32_t kShown = 0;
constexpr int32_t kHidden = 2;

constexpr const char* kSelectHint = "Select an effect to see parameters";

}  // namespace

DspPanel::DspPanel(KelvaneHost* host) : host_(host) {
    build_ui();
}

DspPanel::~DspPanel() {
    // The host would otherwise keep calling widget callbacks with this object
    // as their user pointer after it is gone.
    if (host_ != nullptr && panel_id_ >= 0 && host_->table->destroy_panel != nullptr) {
        host_->table->destroy_panel(host_, panel_id_);
    }
}

void DspPanel::build_ui() {
    if (host_ == nullptr) {
        failed_ = true;
        return;
    }
    const KelvaneHostTable& t = *host_->table;
    panel_id_ = t.create_widget_panel(host_, "right", 0.4f, "Korvid");
    if (panel_id_ < 0) {
        failed_ = true;
        return;
    }
    t.begin_panel_update(host_, panel_id_);
    const WidgetHandle header = build_header();
    const WidgetHandle chain_column = build_chain_column();
    const WidgetHandle param_column = build_param_column();
    const WidgetHandle body = t.create_split(host_, chain_column, param_column, 120.0f, 200.0f, 350.0f);
    const WidgetHandle footer = build_footer();
    const WidgetHandle root = t.create_header_footer_layout(host_, header, 40.0f, body, footer, 28.0f);
    t.set_panel_root(host_, panel_id_, root);
    t.end_panel_update(host_, panel_id_);
}

WidgetHandle DspPanel::build_header() {
    const KelvaneHostTable& t = *host_->table;
    const WidgetHandle row = t.create_row(host_, 8.0f);
    t.add_child(host_, row, t.create_label(host_, "Korvid", kStyleTitle));
    t.add_child(host_, row, t.create_spacer(host_));
    add_menu_ = t.create_dropdown(host_);
    t.set_select_callback(host_, add_menu_, &DspPanel::on_add_selected, this);
    t.add_child(host_, row, add_menu_);
    return row;
}

WidgetHandle DspPanel::button(const char* text, ClickCallback callback) {
    const KelvaneHostTable& t = *host_->table;
    const WidgetHandle b = t.create_button(host_, text, kStyleSmall);
    t.set_click_callback(host_, b, callback, this);
    return b;
}

WidgetHandle DspPanel::build_chain_column() {
    const KelvaneHostTable& t = *host_->table;
    const WidgetHandle column = t.create_column(host_, 4.0f);
    t.add_child(host_, column, t.create_label(host_, "CHAIN", kStyleMuted));
    chain_list_ = t.create_list(host_);
    t.set_select_callback(host_, chain_list_, &DspPanel::on_chain_selected, this);
    t.add_child(host_, column, chain_list_);
    t.add_child(host_, column, t.create_separator(host_, 0));
    const WidgetHandle buttons = t.create_row(host_, 4.0f);
    t.add_child(host_, buttons, button("Remove", &DspPanel::on_remove));
    t.add_child(host_, buttons, button("Bypass", &DspPanel::on_bypass));
    t.add_child(host_, buttons, button("\u2191", &DspPanel::on_move_up));
    t.add_child(host_, buttons, button("\u2193", &DspPanel::on_move_down));
    t.add_child(host_, column, buttons);
    return column;
}

WidgetHandle DspPanel::build_param_column() {
    const KelvaneHostTable& t = *host_->table;
    const WidgetHandle column = t.create_column(host_, 4.0f);
    const WidgetHandle title_row = t.create_row(host_, 8.0f);
    t.add_child(host_, title_row, t.create_label(host_, "PARAMETERS", kStyleMuted));
    t.add_child(host_, title_row, t.create_spacer(host_));
    t.add_child(host_, title_row, button("Reset", &DspPanel::on_reset));
    t.add_child(host_, column, title_row);
    hint_label_ = t.create_label(host_, kSelectHint, kStyleMuted);
    t.add_child(host_, column, hint_label_);
    const WidgetHandle scroll = t.create_scroll_view(host_);
    params_box_ = t.create_column(host_, 8.0f);
    t.add_child(host_, scroll, params_box_);
    t.add_child(host_, column, scroll);
    return column;
}

WidgetHandle DspPanel::build_footer() {
    const KelvaneHostTable& t = *host_->table;
    const WidgetHandle row = t.create_row(host_, 8.0f);
    meter_label_ = t.create_label(host_, "L:--.-- R:--.-- dB", kStyleMuted);
    t.add_child(host_, row, meter_label_);
    t.add_child(host_, row, t.create_spacer(host_));
    // Only a hint: the panel registers no keys of its own.
    t.add_child(host_, row, t.create_label(host_, "Tab:focus  Space:bypass  Del:remove", kStyleMuted));
    return row;
}

void DspPanel::update() {
    if (failed_ || host_ == nullptr) return;
    const KelvaneHostTable& t = *host_->table;

    const float previous_l = level_l_;
    const float previous_r = level_r_;
    if (t.dsp_get_meter != nullptr) {
        t.dsp_get_meter(host_, "playback", &level_l_, &level_r_, &meter_aux_[0], &meter_aux_[1]);
    }
    if ((meter_moved(previous_l, level_l_) || meter_moved(previous_r, level_r_)) && meter_label_ != 0) {
        t.set_text(host_, meter_label_, meter_text(level_l_, level_r_).c_str());
    }

    if (types_dirty_) {
        reload_effect_types();
        rebuild_add_menu();
    }
    if (chain_dirty_) {
        reload_chain();
        rebuild_chain_list();
        rebuild_params();
    }
}

void DspPanel::rebuild_add_menu() {
    add_menu_texts_.clear();
    add_menu_items_.clear();
    add_menu_texts_.reserve(effect_types_.size() + 1);
    add_menu_texts_.emplace_back("Add effect\u2026");
    for (const EffectType& type : effect_types_) add_menu_texts_.push_back(type.display_name);
    add_menu_items_.reserve(add_menu_texts_.size());
    for (const std::string& text : add_menu_texts_) add_menu_items_.push_back(text.c_str());

    const KelvaneHostTable& t = *host_->table;
    t.set_items(host_, add_menu_, add_menu_items_.data(), static_cast<int32_t>(add_menu_items_.size()));
    t.set_selected_index(host_, add_menu_, 0);
}

void DspPanel::rebuild_chain_list() {
    if (chain_list_ == 0) return;
    std::vector<std::string> ids;
    ids.reserve(chain_.size());
    for (const ChainEffect& effect : chain_) ids.push_back(std::to_string(effect.effect_id));
    std::vector<ListRow> rows;
    rows.reserve(chain_.size());
    for (size_t i = 0; i < chain_.size(); ++i) {
        rows.push_back(ListRow{ids[i].c_str(), chain_[i].display_name.c_str(), nullptr,
                               chain_[i].enabled ? "ON" : "OFF", 0, 1, 0, 0});
    }
    const KelvaneHostTable& t = *host_->table;
    t.set_list_rows(host_, chain_list_, rows.data(), static_cast<int32_t>(rows.size()));
    if (selected_ >= 0) t.set_list_selection(host_, chain_list_, selected_);
}

void DspPanel::show_hint(const char* text) {
    const KelvaneHostTable& t = *host_->table;
    t.set_text(host_, hint_label_, text);
    t.set_visibility(host_, hint_label_, kShown);
}

void DspPanel::rebuild_params() {
    if (params_box_ == 0) return;
    const KelvaneHostTable& t = *host_->table;
    t.begin_panel_update(host_, panel_id_);
    // The sliders go before their bindings: a slider must never outlive its user pointer.
    t.clear_children(host_, params_box_);
    bindings_.clear();

    const ChainEffect* effect = selected_effect();
    if (effect == nullptr) {
        show_hint(kSelectHint);
        t.end_panel_update(host_, panel_id_);
        return;
    }
    if (effect->params.empty()) {
        show_hint("No parameters");
        t.end_panel_update(host_, panel_id_);
        return;
    }
    t.set_visibility(host_, hint_label_, kHidden);
    const EffectType* type = type_of(*effect);
    for (const auto& [name, value] : effect->params) {
        std::string label = name;
        float min = 0.0f;
        float max = 1.0f;
        float step = 0.01f;
        if (type != nullptr) {
            for (const EffectParamSpec& spec : type->params) {
                if (spec.id != name) continue;
                label = spec.label;
                min = spec.min;
                max = spec.max;
                step = spec.step;
                break;
            }
        }
        bindings_.push_back(std::make_unique<ParamBinding>(ParamBinding{this, host_, effect->effect_id, name, 0}));
        add_param_row(label, min, max, value, step, *bindings_.back());
    }
    t.end_panel_update(host_, panel_id_);
}

void DspPanel::add_param_row(const std::string& label, float min, float max, float value, float step,
                             ParamBinding& binding) {
    const KelvaneHostTable& t = *host_->table;
    const WidgetHandle column = t.create_column(host_, 2.0f);
    const WidgetHandle row = t.create_row(host_, 4.0f);
    t.add_child(host_, row, t.create_label(host_, label.c_str(), kStyleNormal));
    t.add_child(host_, row, t.create_spacer(host_));
    binding.value_label = t.create_label(host_, param_value_text(value).c_str(), kStyleMuted);
    t.add_child(host_, row, binding.value_label);
    t.add_child(host_, column, row);
    const WidgetHandle slider = t.create_slider(host_, min, max, value, step);
    t.set_value_callback(host_, slider, &DspPanel::on_param_changed, &binding);
    t.add_child(host_, column, slider);
    t.add_child(host_, params_box_, column);
}

const ChainEffect* DspPanel::selected_effect() const {
    if (selected_ < 0 || static_cast<size_t>(selected_) >= chain_.size()) return nullptr;
    return &chain_[static_cast<size_t>(selected_)];
}

const EffectType* DspPanel::type_of(const ChainEffect& effect) const {
    for (const EffectType& type : effect_types_) {
        if (type.type_id == effect.type_id) return &type;
    }
    return nullptr;
}

}  // namespace kelvane::plugin::korvid
