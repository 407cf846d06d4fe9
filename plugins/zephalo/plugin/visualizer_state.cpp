#include "zephalo/plugin/visualizer_state.h"

#include <glad/gl.h>

#include "zephalo/panel/visualizer_panel.h"
#include "zephalo/render/spectrum_shader.h"
#include "zephalo/state/saved_state.h"

namespace kelvane::plugin::zephalo {

VisualizerState::VisualizerState() = default;
VisualizerState::~VisualizerState() = default;

void VisualizerState::set_smoothing(float per_second) {
    config.smoothing = per_second;
    analyzer.configure(analyzer_settings(config));
}

void VisualizerState::load_saved_state(std::string_view text) {
    VisualizerConfig loaded = config;
    read_saved_state(text, visible, loaded);
    const float smoothing = loaded.smoothing;
    loaded.smoothing = config.smoothing;
    config = loaded;
    set_smoothing(smoothing);
    size_capture_buffer(*this);
}

void VisualizerState::forget_gl() {
    renderer.forget_gl();
    shader.forget();
    gl_lost = true;
}

bool VisualizerState::ready_to_draw() {
    if (!gl_lost) {
        if (renderer.vbo() == 0) return false;
        // A context that neither shares our objects nor told us it replaced
        // ours: the objects are gone all the same, though their names may
        // stand for the host's new ones.
        const bool known = renderer.knows_current_context() ||
                           (is_spectrum_program(shader.program()) && glIsBuffer(renderer.vbo()) == GL_TRUE);
        if (known) return true;
        forget_gl();
    }
    const uint32_t program = build_spectrum_program();
    if (program == 0) return false;
    shader.reset(program);
    renderer.init(&shader);
    gl_lost = false;
    return true;
}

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
