#include "zephalo/plugin/visualizer_state.h"

#include "zephalo/panel/visualizer_panel.h"

namespace kelvane::plugin::zephalo {

VisualizerState::VisualizerState() = default;
VisualizerState::~VisualizerState() = default;

AnalyzerSettings analyzer_settings(const VisualizerConfig& config) {
    return AnalyzerSettings{config.fft_size, config.num_bars, config.smoothing, config.peak_gravity};
}

void size_capture_buffer(VisualizerState& state) {
    const size_t size = state.config.fft_size > 0 ? static_cast<size_t>(state.config.fft_size) : 0;
    state.capture_buffer.resize(2 * size, 0.0f);
}

void apply_settings() {
    VisualizerState* state = visualizer();
    if (state == nullptr) return;
    state->analyzer.configure(analyzer_settings(state->config));
    size_capture_buffer(*state);
}

}  // namespace kelvane::plugin::zephalo
