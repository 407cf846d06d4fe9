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

DspPanel::DspPanel(HostApi host) : host_(host) {
    build_ui();
}

DspPanel::~DspPanel() {
    // The host would otherwise keep calling widget callbacks with this object
    // as their user pointer after it is gone.
    if (panel_id_ >= 0) host_.destroy_panel(panel_id_);
}

void DspPanel::build_ui() {
    // A null host, or one without widget panels, gives no panel id.
    panel_id_ = host_.create_widget_panel("right", 0.4f, "Korvid");
    if (panel_id_ < 0) {
        failed_ = true;
        return;
    }
    host_.begin_panel_update(panel_id_);
    const WidgetHandle header = build_header();
    const WidgetHandle chain_column = build_chain_column();
    const WidgetHandle param_column = build_param_column();
    const WidgetHandle body = host_.create_split(chain_column, param_column, 120.0f, 200.0f, 350.0f);
    const WidgetHandle footer = build_footer();
    const WidgetHandle root = host_.create_header_footer_layout(header, 40.0f, body, footer, 28.0f);
    host_.set_panel_root(panel_id_, root);
    host_.end_panel_update(panel_id_);
}

WidgetHandle DspPanel::build_header() {
    const WidgetHandle row = host_.create_row(8.0f);
    host_.add_child(row, host_.create_label("Korvid", kStyleTitle));
    host_.add_child(row, host_.create_spacer());
    add_menu_ = host_.create_dropdown();
    host_.set_select_callback(add_menu_, &DspPanel::on_add_selected, this);
    host_.add_child(row, add_menu_);
    return row;
}

WidgetHandle DspPanel::button(const char* text, ClickCallback callback) {
    const WidgetHandle b = host_.create_button(text, kStyleSmall);
    host_.set_click_callback(b, callback, this);
    return b;
}

WidgetHandle DspPanel::build_chain_column() {
    const WidgetHandle column = host_.create_column(4.0f);
    host_.add_child(column, host_.create_label("CHAIN", kStyleMuted));
    chain_list_ = host_.create_list();
    host_.set_select_callback(chain_list_, &DspPanel::on_chain_selected, this);
    host_.add_child(column, chain_list_);
    host_.add_child(column, host_.create_separator(0));
    const WidgetHandle buttons = host_.create_row(4.0f);
    host_.add_child(buttons, button("Remove", &DspPanel::on_remove));
    host_.add_child(buttons, button("Bypass", &DspPanel::on_bypass));
    host_.add_child(buttons, button("\u2191", &DspPanel::on_move_up));
    host_.add_child(buttons, button("\u2193", &DspPanel::on_move_down));
    host_.add_child(column, buttons);
    return column;
}

WidgetHandle DspPanel::build_param_column() {
    const WidgetHandle column = host_.create_column(4.0f);
    const WidgetHandle title_row = host_.create_row(8.0f);
    host_.add_child(title_row, host_.create_label("PARAMETERS", kStyleMuted));
    host_.add_child(title_row, host_.create_spacer());
    host_.add_child(title_row, button("Reset", &DspPanel::on_reset));
    host_.add_child(column, title_row);
    hint_label_ = host_.create_label(kSelectHint, kStyleMuted);
    host_.add_child(column, hint_label_);
    const WidgetHandle scroll = host_.create_scroll_view();
    params_box_ = host_.create_column(8.0f);
    host_.add_child(scroll, params_box_);
    host_.add_child(column, scroll);
    return column;
}

WidgetHandle DspPanel::build_footer() {
    const WidgetHandle row = host_.create_row(8.0f);
    meter_label_ = host_.create_label("L:--.-- R:--.-- dB", kStyleMuted);
    host_.add_child(row, meter_label_);
    host_.add_child(row, host_.create_spacer());
    // Only a hint: the panel registers no keys of its own.
    host_.add_child(row, host_.create_label("Tab:focus  Space:bypass  Del:remove", kStyleMuted));
    return row;
}

void DspPanel::update() {
    // A failed panel never had a host panel (and a null host never gives one).
    if (failed_) return;

    const float previous_l = level_l_;
    const float previous_r = level_r_;
    // A host without a meter leaves the levels, and so the label, as they were.
    host_.dsp_get_meter("playback", &level_l_, &level_r_, &meter_aux_[0], &meter_aux_[1]);
    if ((meter_moved(previous_l, level_l_) || meter_moved(previous_r, level_r_)) && meter_label_ != 0) {
        host_.set_text(meter_label_, meter_text(level_l_, level_r_).c_str());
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

    host_.set_items(add_menu_, add_menu_items_.data(), static_cast<int32_t>(add_menu_items_.size()));
    host_.set_selected_index(add_menu_, 0);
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
    host_.set_list_rows(chain_list_, rows.data(), static_cast<int32_t>(rows.size()));
    if (selected_ >= 0) host_.set_list_selection(chain_list_, selected_);
}

void DspPanel::show_hint(const char* text) {
    host_.set_text(hint_label_, text);
    host_.set_visibility(hint_label_, kShown);
}

void DspPanel::rebuild_params() {
    if (params_box_ == 0) return;
    host_.begin_panel_update(panel_id_);
    // The sliders go before their bindings: a slider must never outlive its user pointer.
    host_.clear_children(params_box_);
    bindings_.clear();

    const ChainEffect* effect = selected_effect();
    if (effect == nullptr) {
        show_hint(kSelectHint);
        host_.end_panel_update(panel_id_);
        return;
    }
    if (effect->params.empty()) {
        show_hint("No parameters");
        host_.end_panel_update(panel_id_);
        return;
    }
    host_.set_visibility(hint_label_, kHidden);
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
    host_.end_panel_update(panel_id_);
}

void DspPanel::add_param_row(const std::string& label, float min, float max, float value, float step,
                             ParamBinding& binding) {
    const WidgetHandle column = host_.create_column(2.0f);
    const WidgetHandle row = host_.create_row(4.0f);
    host_.add_child(row, host_.create_label(label.c_str(), kStyleNormal));
    host_.add_child(row, host_.create_spacer());
    binding.value_label = host_.create_label(param_value_text(value).c_str(), kStyleMuted);
    host_.add_child(row, binding.value_label);
    host_.add_child(column, row);
    const WidgetHandle slider = host_.create_slider(min, max, value, step);
    host_.set_value_callback(slider, &DspPanel::on_param_changed, &binding);
    host_.add_child(column, slider);
    host_.add_child(params_box_, column);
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
