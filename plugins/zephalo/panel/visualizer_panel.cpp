#include "zephalo/panel/visualizer_panel.h"

#include <glad/gl.h>

#include <algorithm>
#include <string>

#include "plugin_support/format_text.h"
#include "plugin_support/gl_state_guard.h"
#include "zephalo/plugin/plugin_log.h"
#include "zephalo/plugin/visualizer_state.h"
#include "zephalo/render/visualizer_renderer.h"

namespace kelvane::plugin::zephalo {
namespace {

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

VisualizerPanel::VisualizerPanel(HostApi host, VisualizerState* state, VisualizerRenderer* renderer,
                                 VisualizerConfig* config, bool* visible)
    : host_(host), log_(plugin_logger(host)), state_(state), renderer_(renderer), config_(config), visible_(visible) {}

int32_t VisualizerPanel::create() {
    if (panel_id_ >= 0) return panel_id_;
    // size is at least 1; above 40 it would ask for more than the whole window.
    const float fraction = std::min(static_cast<float>(config_->size) / 40.0f, 1.0f);
    // A host without widget panels refuses it as any other would.
    const int32_t id = host_.create_widget_panel(config_->position.c_str(), fraction, "Zephalo");
    if (id < 0) {
        log_.error("Failed to create widget panel");
        return -1;
    }
    panel_id_ = id;
    build();
    // The canvas's GL objects go with a context the host loses; it says so here.
    host_.set_panel_context_reset_handler(panel_id_, &VisualizerPanel::on_context_reset, this);
    return panel_id_;
}

void VisualizerPanel::build() {
    host_.begin_panel_update(panel_id_);

    const WidgetHandle header = host_.create_row(8.0f);
    host_.add_child(header, host_.create_label("Zephalo", kLabelTitle));
    host_.add_child(header, host_.create_spacer());

    draw_mode_dropdown_ = host_.create_dropdown();
    host_.set_items(draw_mode_dropdown_, kDrawModeItems, 3);
    host_.set_selected_index(draw_mode_dropdown_, static_cast<int32_t>(config_->draw_mode));
    host_.set_select_callback(draw_mode_dropdown_, &VisualizerPanel::on_draw_mode_selected, this);
    host_.add_child(header, draw_mode_dropdown_);

    color_mode_dropdown_ = host_.create_dropdown();
    host_.set_items(color_mode_dropdown_, kColorModeItems, 5);
    host_.set_selected_index(color_mode_dropdown_, static_cast<int32_t>(config_->style.color_mode));
    host_.set_select_callback(color_mode_dropdown_, &VisualizerPanel::on_color_mode_selected, this);
    host_.add_child(header, color_mode_dropdown_);

    peaks_checkbox_ = host_.create_checkbox("Peaks", config_->show_peaks ? 1 : 0);
    host_.set_toggle_callback(peaks_checkbox_, &VisualizerPanel::on_peaks_toggled, this);
    host_.add_child(header, peaks_checkbox_);

    const WidgetHandle settings = host_.create_button("Settings", kButtonSmall);
    host_.set_click_callback(settings, &VisualizerPanel::on_settings_clicked, this);
    host_.add_child(header, settings);

    const WidgetHandle canvas = host_.create_canvas(400.0f, 200.0f);
    host_.set_draw_callback(canvas, &VisualizerPanel::on_canvas_draw, this);
    host_.set_canvas_event_callback(canvas, &VisualizerPanel::on_canvas_event, this);

    const WidgetHandle footer = host_.create_row(8.0f);
    bars_label_ = host_.create_label(format_text(32, "%d bars", config_->num_bars).c_str(), kLabelMuted);
    host_.add_child(footer, bars_label_);
    host_.add_child(footer, host_.create_spacer());
    peaks_label_ = host_.create_label(config_->show_peaks ? "peaks:on" : "peaks:off", kLabelMuted);
    host_.add_child(footer, peaks_label_);

    const WidgetHandle root = host_.create_header_footer_layout(header, 32.0f, canvas, footer, 24.0f);
    host_.set_panel_root(panel_id_, root);
    host_.end_panel_update(panel_id_);
}

void VisualizerPanel::sync() {
    if (panel_id_ < 0) return;
    if (dialog_id_ >= 0 && !dialog_still_open()) forget_dialog();

    const auto draw_mode = static_cast<int32_t>(config_->draw_mode);
    if (draw_mode != shown_draw_mode_ && draw_mode_dropdown_ != 0) {
        host_.set_selected_index(draw_mode_dropdown_, draw_mode);
        shown_draw_mode_ = draw_mode;
    }
    const auto color_mode = static_cast<int32_t>(config_->style.color_mode);
    if (color_mode != shown_color_mode_ && color_mode_dropdown_ != 0) {
        host_.set_selected_index(color_mode_dropdown_, color_mode);
        shown_color_mode_ = color_mode;
    }
    const int32_t peaks = config_->show_peaks ? 1 : 0;
    if (peaks != shown_peaks_ && peaks_checkbox_ != 0) {
        host_.set_checked(peaks_checkbox_, peaks);
        shown_peaks_ = peaks;
    }
    if (bars_label_ != 0) host_.set_text(bars_label_, format_text(32, "%d bars", config_->num_bars).c_str());
    if (peaks_label_ != 0) host_.set_text(peaks_label_, config_->show_peaks ? "peaks:on" : "peaks:off");
}

void VisualizerPanel::teardown() {
    if (panel_id_ < 0) return;
    host_.set_panel_context_reset_handler(panel_id_, nullptr, nullptr);
    host_.destroy_panel(panel_id_);
    panel_id_ = -1;
    if (dialog_id_ >= 0) {
        host_.destroy_dialog(dialog_id_);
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
        if (dialog_still_open()) return;
        // Closed by the user: the host still keeps it until it is destroyed.
        forget_dialog();
    }
    const int32_t id = host_.create_dialog("Zephalo Settings", 320, 300, 0);
    if (id < 0) {
        log_.error("Failed to create settings dialog");
        return;
    }
    dialog_id_ = id;
    fill_settings();
}

void VisualizerPanel::fill_settings() {
    host_.clear_dialog(dialog_id_);
    clear_bindings();

    const WidgetHandle column = host_.create_column(12.0f);
    VisualizerStyle& style = config_->style;
    sliders_[0] = add_slider_row(column, "Smoothing", 0.5f, 60.0f, 0.5f, &config_->smoothing, false,
                                 &VisualizerState::set_smoothing);
    sliders_[1] = add_slider_row(column, "Bar Opacity", 0.1f, 1.0f, 0.05f, &style.bar_opacity, false);
    sliders_[2] = add_slider_row(column, "Peak Gravity", 0.0f, 10.0f, 0.5f, &config_->peak_gravity, true);
    sliders_[3] = add_slider_row(column, "Line Thickness", 0.5f, 20.0f, 0.5f, &config_->line_thickness, false);
    host_.add_child(column, host_.create_separator(0));

    const WidgetHandle row = host_.create_row(8.0f);
    host_.add_child(row, host_.create_label("Bars", kLabelPlain));
    host_.add_child(row, host_.create_spacer());
    bars_dropdown_ = host_.create_dropdown();
    host_.set_items(bars_dropdown_, kBarItems, kBarItemCount);
    host_.set_selected_index(bars_dropdown_, bar_item_for(config_->num_bars));
    host_.set_select_callback(bars_dropdown_, &VisualizerPanel::on_bars_selected, this);
    host_.add_child(row, bars_dropdown_);
    host_.add_child(column, row);

    host_.set_dialog_root(dialog_id_, column);
    host_.show_dialog(dialog_id_);
}

WidgetHandle VisualizerPanel::add_slider_row(WidgetHandle column, const char* label, float min, float max, float step,
                                             float* target, bool reconfigure, void (VisualizerState::*write)(float)) {
    const WidgetHandle row = host_.create_row(8.0f);
    host_.add_child(row, host_.create_label(label, kLabelPlain));
    host_.add_child(row, host_.create_spacer());

    auto binding = std::make_unique<SliderBinding>(SliderBinding{this, host_, 0, target, reconfigure, write});
    binding->value_label =
        host_.create_label(format_text(16, "%.1f", static_cast<double>(*target)).c_str(), kLabelMuted);
    const WidgetHandle slider = host_.create_slider(min, max, *target, step);
    host_.set_value_callback(slider, &VisualizerPanel::on_slider_changed, binding.get());
    host_.add_child(row, slider);
    host_.add_child(row, binding->value_label);
    host_.add_child(column, row);
    bindings_.push_back(std::move(binding));
    return slider;
}

bool VisualizerPanel::dialog_still_open() const {
    // A host that cannot tell keeps the dialog counted as open: counting it as
    // closed would destroy it, and with it the user's dialog, on every frame.
    return host_.is_dialog_open(dialog_id_).value_or(1) != 0;
}

void VisualizerPanel::clear_bindings() {
    bindings_.clear();
}

void VisualizerPanel::forget_dialog() {
    host_.destroy_dialog(dialog_id_);
    dialog_id_ = -1;
    clear_bindings();
    sliders_.fill(0);
    bars_dropdown_ = 0;
}

void VisualizerPanel::reconfigure_analyzer() {
    if (state_ != nullptr) state_->analyzer.configure(analyzer_settings(*config_));
}

void VisualizerPanel::draw(int32_t width, int32_t height) {
    if (state_ == nullptr || !*visible_) return;
    // The projection divides by both sides; an empty canvas has nothing to show anyway.
    if (width <= 0 || height <= 0) return;
    const std::array<float, 16> projection = canvas_projection(width, height);
    // The host's own drawing goes on after the callback: blending and the
    // renderer's bindings go back to what the host had.
    GlStateGuard guard;
    if (!state_->ready_to_draw()) return;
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

void VisualizerPanel::on_context_reset(int32_t, void* user) {
    auto* panel = static_cast<VisualizerPanel*>(user);
    if (panel != nullptr && panel->state_ != nullptr) panel->state_->forget_gl();
}

void VisualizerPanel::on_slider_changed(float value, void* user) {
    auto* binding = static_cast<SliderBinding*>(user);
    if (binding == nullptr || binding->target == nullptr) return;
    VisualizerState* state = binding->panel != nullptr ? binding->panel->state_ : nullptr;
    if (binding->write != nullptr && state != nullptr) {
        (state->*binding->write)(value);
    } else {
        *binding->target = value;
    }
    if (binding->value_label != 0) {
        binding->host.set_text(binding->value_label, format_text(16, "%.1f", static_cast<double>(value)).c_str());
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
