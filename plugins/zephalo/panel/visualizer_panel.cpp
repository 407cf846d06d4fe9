#include "zephalo/panel/visualizer_panel.h"

#include <glad/gl.h>

#include <algorithm>
#include <string>

#include "plugin_support/gl_state_guard.h"
#include "zephalo/plugin/text_format.h"
#include "zephalo/plugin/visualizer_state.h"
#include "zephalo/render/visualizer_renderer.h"

namespace kelvane::plugin::zephalo {
namespace {

constexpr const char* kSource = "zephalo";

// Label styles of the host.
constexpr int32_t kLabelPlain = 0;
constexpr int32_t kLabelTitle = 1;
constexpr int32_t kLabelMuted = 3;
constexpr int32_t kButtonSmall = 2;

// Item texts stay alive for as long as the library is loaded, longer than any dropdown.
constexpr const char* kDrawModeItems[] = {"bars", "line", "dots"};
constexpr const char* kColorModeItems[] = {"freq", "ampl", "solid", "theme", "mesh"};
constexpr const char* kBarItems[] = {"4", "8", "16", "32", "64", "128", "256", "512"};
constexpr int32_t kBarItemCount = 8;
constexpr int32_t kDefaultBarItem = 4;  // "64"

int32_t bar_item_for(int32_t num_bars) {
    for (int32_t i = 0; i < kBarItemCount; ++i) {
        if ((4 << i) == num_bars) return i;
    }
    return kDefaultBarItem;
}

}  // namespace

VisualizerPanel::VisualizerPanel(KelvaneHost* host, VisualizerState* state, VisualizerRenderer* renderer,
                                 VisualizerConfig* config, bool* visible)
    : host_(host), state_(state), renderer_(renderer), config_(config), visible_(visible) {}

int32_t VisualizerPanel::create() {
    if (panel_id_ >= 0) return panel_id_;
    // size is at least 1; above 40 it would ask for more than the whole window.
    const float fraction = std::min(static_cast<float>(config_->size) / 40.0f, 1.0f);
    const int32_t id = t().create_widget_panel(host_, config_->position.c_str(), fraction, "Zephalo");
    if (id < 0) {
        t().log_error(host_, kSource, "Failed to create widget panel");
        return -1;
    }
    panel_id_ = id;
    build();
    return panel_id_;
}

void VisualizerPanel::build() {
    KelvaneHost* h = host_;
    const KelvaneHostTable& api = t();
    api.begin_panel_update(h, panel_id_);

    const WidgetHandle header = api.create_row(h, 8.0f);
    api.add_child(h, header, api.create_label(h, "Zephalo", kLabelTitle));
    api.add_child(h, header, api.create_spacer(h));

    draw_mode_dropdown_ = api.create_dropdown(h);
    api.set_items(h, draw_mode_dropdown_, kDrawModeItems, 3);
    api.set_selected_index(h, draw_mode_dropdown_, static_cast<int32_t>(config_->draw_mode));
    api.set_select_callback(h, draw_mode_dropdown_, &VisualizerPanel::on_draw_mode_selected, this);
    api.add_child(h, header, draw_mode_dropdown_);

    color_mode_dropdown_ = api.create_dropdown(h);
    api.set_items(h, color_mode_dropdown_, kColorModeItems, 5);
    api.set_selected_index(h, color_mode_dropdown_, static_cast<int32_t>(config_->style.color_mode));
    api.set_select_callback(h, color_mode_dropdown_, &VisualizerPanel::on_color_mode_selected, this);
    api.add_child(h, header, color_mode_dropdown_);

    peaks_checkbox_ = api.create_checkbox(h, "Peaks", config_->show_peaks ? 1 : 0);
    api.set_toggle_callback(h, peaks_checkbox_, &VisualizerPanel::on_peaks_toggled, this);
    api.add_child(h, header, peaks_checkbox_);

    const WidgetHandle settings = api.create_button(h, "Settings", kButtonSmall);
    api.set_click_callback(h, settings, &VisualizerPanel::on_settings_clicked, this);
    api.add_child(h, header, settings);

    const WidgetHandle canvas = api.create_canvas(h, 400.0f, 200.0f);
    api.set_draw_callback(h, canvas, &VisualizerPanel::on_canvas_draw, this);
    api.set_canvas_event_callback(h, canvas, &VisualizerPanel::on_canvas_event, this);

    const WidgetHandle footer = api.create_row(h, 8.0f);
    bars_label_ = api.create_label(h, format_text(32, "%d bars", config_->num_bars).c_str(), kLabelMuted);
    api.add_child(h, footer, bars_label_);
    api.add_child(h, footer, api.create_spacer(h));
    peaks_label_ = api.create_label(h, config_->show_peaks ? "peaks:on" : "peaks:off", kLabelMuted);
    api.add_child(h, footer, peaks_label_);

    const WidgetHandle root = api.create_header_footer_layout(h, header, 32.0f, canvas, footer, 24.0f);
    api.set_panel_root(h, panel_id_, root);
    api.end_panel_update(h, panel_id_);
}

void VisualizerPanel::sync() {
    if (panel_id_ < 0) return;
    if (dialog_id_ >= 0 && t().is_dialog_open(host_, dialog_id_) == 0) forget_dialog();

    const auto draw_mode = static_cast<int32_t>(config_->draw_mode);
    if (draw_mode != shown_draw_mode_ && draw_mode_dropdown_ != 0) {
        t().set_selected_index(host_, draw_mode_dropdown_, draw_mode);
        shown_draw_mode_ = draw_mode;
    }
    const auto color_mode = static_cast<int32_t>(config_->style.color_mode);
    if (color_mode != shown_color_mode_ && color_mode_dropdown_ != 0) {
        t().set_selected_index(host_, color_mode_dropdown_, color_mode);
        shown_color_mode_ = color_mode;
    }
    const int32_t peaks = config_->show_peaks ? 1 : 0;
    if (peaks != shown_peaks_ && peaks_checkbox_ != 0) {
        t().set_checked(host_, peaks_checkbox_, peaks);
        shown_peaks_ = peaks;
    }
    if (bars_label_ != 0) t().set_text(host_, bars_label_, format_text(32, "%d bars", config_->num_bars).c_str());
    if (peaks_label_ != 0) t().set_text(host_, peaks_label_, config_->show_peaks ? "peaks:on" : "peaks:off");
}

void VisualizerPanel::teardown() {
    if (panel_id_ < 0) return;
    t().destroy_panel(host_, panel_id_);
    panel_id_ = -1;
    if (dialog_id_ >= 0) {
        t().destroy_dialog(host_, dialog_id_);
        dialog_id_ = -1;
    }
    clear_bindings();
    draw_mode_dropdown_ = color_mode_dropdown_ = peaks_checkbox_ = bars_label_ = peaks_label_ = 0;
    sliders_.fill(0);
    bars_dropdown_ = 0;
    shown_draw_mode_ = shown_color_mode_ = shown_peaks_ = -1;
}

void VisualizerPanel::open_settings() {
    if (dialog_id_ >= 0) {
        if (t().is_dialog_open(host_, dialog_id_) != 0) return;
        // Closed by the user: the host still keeps it until it is destroyed.
        forget_dialog();
    }
    const int32_t id = t().create_dialog(host_, "Zephalo Settings", 320, 300, 0);
    if (id < 0) {
        t().log_error(host_, kSource, "Failed to create settings dialog");
        return;
    }
    dialog_id_ = id;
    fill_settings();
}

void VisualizerPanel::fill_settings() {
    KelvaneHost* h = host_;
    const KelvaneHostTable& api = t();
    api.clear_dialog(h, dialog_id_);
    clear_bindings();

    const WidgetHandle column = api.create_column(h, 12.0f);
    VisualizerStyle& style = config_->style;
    sliders_[0] = add_slider_row(column, "Smoothing", 0.5f, 60.0f, 0.5f, &config_->smoothing, true);
    sliders_[1] = add_slider_row(column, "Bar Opacity", 0.1f, 1.0f, 0.05f, &style.bar_opacity, false);
    sliders_[2] = add_slider_row(column, "Peak Gravity", 0.0f, 10.0f, 0.5f, &config_->peak_gravity, true);
    sliders_[3] = add_slider_row(column, "Line Thickness", 0.5f, 20.0f, 0.5f, &config_->line_thickness, false);
    api.add_child(h, column, api.create_separator(h, 0));

    const WidgetHandle row = api.create_row(h, 8.0f);
    api.add_child(h, row, api.create_label(h, "Bars", kLabelPlain));
    api.add_child(h, row, api.create_spacer(h));
    bars_dropdown_ = api.create_dropdown(h);
    api.set_items(h, bars_dropdown_, kBarItems, kBarItemCount);
    api.set_selected_index(h, bars_dropdown_, bar_item_for(config_->num_bars));
    api.set_select_callback(h, bars_dropdown_, &VisualizerPanel::on_bars_selected, this);
    api.add_child(h, row, bars_dropdown_);
    api.add_child(h, column, row);

    api.set_dialog_root(h, dialog_id_, column);
    api.show_dialog(h, dialog_id_);
}

WidgetHandle VisualizerPanel::add_slider_row(WidgetHandle column, const char* label, float min, float max, float step,
                                             float* target, bool reconfigure) {
    KelvaneHost* h = host_;
    const KelvaneHostTable& api = t();
    const WidgetHandle row = api.create_row(h, 8.0f);
    api.add_child(h, row, api.create_label(h, label, kLabelPlain));
    api.add_child(h, row, api.create_spacer(h));

    auto binding = std::make_unique<SliderBinding>(SliderBinding{this, h, 0, target, reconfigure});
    binding->value_label =
        api.create_label(h, format_text(16, "%.1f", static_cast<double>(*target)).c_str(), kLabelMuted);
    const WidgetHandle slider = api.create_slider(h, min, max, *target, step);
    api.set_value_callback(h, slider, &VisualizerPanel::on_slider_changed, binding.get());
    api.add_child(h, row, slider);
    api.add_child(h, row, binding->value_label);
    api.add_child(h, column, row);
    bindings_.push_back(std::move(binding));
    return slider;
}

void VisualizerPanel::clear_bindings() {
    bindings_.clear();
}

void VisualizerPanel::forget_dialog() {
    t().destroy_dialog(host_, dialog_id_);
    dialog_id_ = -1;
    clear_bindings();
    sliders_.fill(0);
    bars_dropdown_ = 0;
}

void VisualizerPanel::reconfigure_analyzer() {
    if (state_ != nullptr) state_->analyzer.configure(analyzer_settings(*config_));
}

void VisualizerPanel::draw(int32_t width, int32_t height) {
    if (renderer_->vbo() == 0 || !*visible_) return;
    // The projection divides by both sides; an empty canvas has nothing to show anyway.
    if (width <= 0 || height <= 0) return;
    const std::array<float, 16> projection = canvas_projection(width, height);
    // The host's own drawing goes on after the callback: blending and the
    // renderer's bindings go back to what the host had.
    GlStateGuard guard;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    renderer_->render(state_->analyzer, CanvasRect{0, 0, width, height}, projection, *config_);
}

void VisualizerPanel::on_settings_clicked(void* user) {
    if (user != nullptr) static_cast<VisualizerPanel*>(user)->open_settings();
}

void VisualizerPanel::on_draw_mode_selected(int32_t index, int32_t, void* user) {
    if (user == nullptr || static_cast<uint32_t>(index) > 2) return;
    static_cast<VisualizerPanel*>(user)->config_->draw_mode = static_cast<DrawMode>(index);
}

void VisualizerPanel::on_color_mode_selected(int32_t index, int32_t, void* user) {
    if (user == nullptr || static_cast<uint32_t>(index) > 4) return;
    static_cast<VisualizerPanel*>(user)->config_->style.color_mode = static_cast<ColorMode>(index);
}

void VisualizerPanel::on_peaks_toggled(int32_t checked, void* user) {
    if (user != nullptr) static_cast<VisualizerPanel*>(user)->config_->show_peaks = checked != 0;
}

void VisualizerPanel::on_canvas_draw(const CanvasInfo* info, void* user) {
    if (info == nullptr || user == nullptr) return;
    static_cast<VisualizerPanel*>(user)->draw(info->width, info->height);
}

void VisualizerPanel::on_canvas_event(const void*, void*) {}

void VisualizerPanel::on_slider_changed(float value, void* user) {
    auto* binding = static_cast<SliderBinding*>(user);
    if (binding == nullptr || binding->target == nullptr) return;
    *binding->target = value;
    if (binding->value_label != 0) {
        binding->host->table->set_text(binding->host, binding->value_label,
                                       format_text(16, "%.1f", static_cast<double>(value)).c_str());
    }
    if (binding->reconfigure && binding->panel != nullptr) binding->panel->reconfigure_analyzer();
}

void VisualizerPanel::on_bars_selected(int32_t index, int32_t, void* user) {
    if (user == nullptr || static_cast<uint32_t>(index) >= kBarItemCount) return;
    auto* panel = static_cast<VisualizerPanel*>(user);
    const int32_t bars = 4 << index;
    if (bars == panel->config_->num_bars) return;
    panel->config_->num_bars = bars;
    panel->reconfigure_analyzer();
}

}  // namespace kelvane::plugin::zephalo
