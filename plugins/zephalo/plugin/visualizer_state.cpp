#include "zephalo/plugin/visualizer_state.h"

#include "zephalo/panel/visualizer_panel.h"

namespace kelvane::plugin::zephalo {

VisualizerState* g_visualizer = nullptr;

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
    if (g_visualizer == nullptr) return;
    g_visualizer->analyzer.configure(analyzer_settings(g_visualizer->config));
    size_capture_buffer(*g_visualizer);
}

}  // namespace kelvane::plugin::zephalo
