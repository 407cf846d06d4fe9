#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "plugin_support/plugin_object.h"
#include "zephalo/analysis/fft_analyzer.h"
#include "zephalo/config/visualizer_config.h"
#include "zephalo/render/shader_program.h"
#include "zephalo/render/visualizer_renderer.h"

namespace kelvane::plugin::zephalo {

class VisualizerPanel;

// The plug-in's one object: everything the plug-in makes hangs off it, and it
// exists only while the plug-in runs (see visualizer()). Members are destroyed
// bottom up: buffer, panel, GL program, configuration, renderer, analyser.
struct VisualizerState {
    VisualizerState();
    ~VisualizerState();
    VisualizerState(const VisualizerState&) = delete;
    VisualizerState& operator=(const VisualizerState&) = delete;

    FftAnalyzer analyzer;  // unconfigured until apply_settings
    VisualizerRenderer renderer;
    // Commands, the panel and saved states change it in place, all but the
    // smoothing speed, which only set_smoothing writes.
    VisualizerConfig config;
    ShaderProgram shader;
    std::unique_ptr<VisualizerPanel> panel;
    uint32_t capture = 0;  // host capture id; 0 = none
    // While false nothing is read, analysed or drawn; the host keeps capturing.
    bool visible = true;
    std::vector<float> capture_buffer;  // 2 x fft_size floats
    // The host lost the GL context of the program and buffers: they are
    // forgotten, and made again in the next context that draws.
    bool gl_lost = false;

    // The one writer of the smoothing speed (commands, the dialog's slider, a
    // loaded state). The analyser copies it when configured, so it restarts
    // with the new speed.
    void set_smoothing(float per_second);
    // Reads a saved state back into the configuration (its smoothing through
    // set_smoothing); the analyser restarts and the capture buffer takes the
    // loaded size.
    void load_saved_state(std::string_view text);

    // What the host's notice of a lost context does: forgets the GL objects
    // without deleting them (that context is gone, with them in it).
    void forget_gl();
    // Before a draw: makes the program and buffers again after a lost context,
    // also one the host did not tell of (the current context is new to the
    // renderer and knows neither of them). False when there is nothing to
    // draw with: before init, after shutdown, or when the program cannot be made.
    bool ready_to_draw();
};

// The plug-in object, kept by the skeleton in PluginObject<VisualizerState>.
// Null whenever the plug-in is not running: before init, after a failed or
// disabled init, after shutdown; the skeleton's entries check it first.
inline VisualizerState* visualizer() {
    return PluginObject<VisualizerState>::get();
}

// The analyser's four values from the configuration.
AnalyzerSettings analyzer_settings(const VisualizerConfig& config);

// Sizes the capture buffer for fft_size: two transforms' worth of samples.
void size_capture_buffer(VisualizerState& state);

// Reconfigures the analyser from the configuration (levels and peaks restart)
// and sizes the capture buffer to match; nothing while the plug-in is not running.
void apply_settings();

}  // namespace kelvane::plugin::zephalo
