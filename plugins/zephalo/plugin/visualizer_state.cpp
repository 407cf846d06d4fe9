/*
 * Settings and panel handling for VisualizerState. Configuration changes reach the analyser
 * through reconfigure_analyzer, which copies four values, while the capture buffer follows
 * fft_size on its own. The panel's actions are closures on this object that edit the configuration
 * in place and restart the analyser only for values it copies. A saved state is read into a copy
 * first, and its smoothing goes through set_smoothing.
 */
#include "zephalo/plugin/visualizer_state.h"

#include "zephalo/plugin/saved_state.h"

namespace kelvane::plugin::zephalo {

VisualizerState::VisualizerState() = default;
VisualizerState::~VisualizerState() = default;

AnalyzerSettings analyzer_settings(const VisualizerConfig& config) {
    return AnalyzerSettings{config.fft_size, config.num_bars, config.smoothing, config.peak_gravity};
}

void VisualizerState::apply_settings() {
    reconfigure_analyzer();
    size_capture_buffer();
}

void VisualizerState::size_capture_buffer() {
    // Two transforms' worth of samples.
    const size_t size = config.fft_size > 0 ? static_cast<size_t>(config.fft_size) : 0;
    capture_buffer.resize(2 * size, 0.0f);
}

void VisualizerState::reconfigure_analyzer() {
    analyzer.configure(analyzer_settings(config));
}

void VisualizerState::set_smoothing(float per_second) {
    config.smoothing = per_second;
    reconfigure_analyzer();
}

std::vector<StateValueNote> VisualizerState::load_saved_state(std::string_view text) {
    VisualizerConfig loaded = config;
    std::vector<StateValueNote> said = read_saved_state(text, visible, loaded);
    // The loaded smoothing is held back and the old value restored, so set_smoothing stays its one
    // writer; that call also reconfigures the analyser with every other loaded value.
    const float smoothing = loaded.smoothing;
    loaded.smoothing = config.smoothing;
    config = loaded;
    set_smoothing(smoothing);
    size_capture_buffer();
    return said;
}

bool VisualizerState::open_panel(const Logger& log) {
    // Assigning to the unique_ptr destroys any earlier panel once the new one exists.
    panel = std::make_unique<VisualizerPanel>(log, make_panel_view(config), panel_actions());
    return panel->created();
}

void VisualizerState::sync_panel() {
    if (panel) panel->sync(make_panel_view(config));
}

VisualizerPanelActions VisualizerState::panel_actions() {
    return VisualizerPanelActions{
        .draw_mode_chosen = [this](DrawMode mode) { config.draw_mode = mode; },
        .color_mode_chosen = [this](ColorMode mode) { config.style.color_mode = mode; },
        .peaks_toggled = [this](bool shown) { config.show_peaks = shown; },
        .slider_moved = [this](SettingsSlider slider, float value) { move_slider(slider, value); },
        .bars_chosen = [this](int32_t bars) { choose_bars(bars); },
        .settings = [this] { return make_settings_view(config); },
        .draw = [this](int32_t width, int32_t height) { draw_canvas(width, height); },
        .context_lost = [this] { forget_gl(); },
    };
}

// The footer follows on the next frame.
void VisualizerState::choose_bars(int32_t bars) {
    // Choosing the current count again skips the reconfigure, which would restart levels and
    // peaks.
    if (bars == config.num_bars) return;
    config.num_bars = bars;
    reconfigure_analyzer();
}

// Only the two values the analyser copies restart it.
void VisualizerState::move_slider(SettingsSlider slider, float value) {
    switch (slider) {
        case SettingsSlider::smoothing:
            set_smoothing(value);
            break;
        // bar_opacity and line_thickness are not among analyzer_settings' four values, so the
        // analyser keeps running.
        case SettingsSlider::bar_opacity:
            config.style.bar_opacity = value;
            break;
        case SettingsSlider::peak_gravity:
            config.peak_gravity = value;
            reconfigure_analyzer();
            break;
        case SettingsSlider::line_thickness:
            config.line_thickness = value;
            break;
    }
}

}  // namespace kelvane::plugin::zephalo
