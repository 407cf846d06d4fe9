#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugin_support/logger.h"
#include "zephalo/analysis/fft_analyzer.h"
#include "zephalo/config/visualizer_config.h"
#include "zephalo/panel/panel_actions.h"
#include "zephalo/panel/panel_view.h"
#include "zephalo/panel/visualizer_panel.h"
#include "zephalo/plugin/saved_state.h"
#include "zephalo/render/shader_program.h"
#include "zephalo/render/visualizer_renderer.h"

namespace kelvane::plugin::zephalo {

// The plug-in's one object, kept by the plug-in skeleton from a successful
// init to shutdown: everything the plug-in makes hangs off it. Members are
// destroyed bottom up: buffer, panel, GL program, configuration, renderer,
// analyser; the panel's closures call into the object, so it goes first.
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

    // ---- settings ----
    // Reconfigures the analyser from the configuration (levels and peaks
    // restart) and sizes the capture buffer to match.
    void apply_settings();
    // The analyser takes the configuration's values again (levels and peaks
    // restart); the capture buffer keeps its size.
    void reconfigure_analyzer();
    // Sizes the capture buffer for fft_size: two transforms' worth of samples.
    void size_capture_buffer();
    // The one writer of the smoothing speed (commands, the dialog's slider, a
    // loaded state). The analyser copies it when configured, so it restarts
    // with the new speed.
    void set_smoothing(float per_second);
    // Reads a saved state back into the configuration (its smoothing through
    // set_smoothing); the analyser restarts and the capture buffer takes the
    // loaded size. Gives a note for each value not taken as written.
    [[nodiscard]] std::vector<StateValueNote> load_saved_state(std::string_view text);

    // ---- panel ----
    // Makes the docked panel; false (logged) when the host refused it.
    [[nodiscard]] bool open_panel(const Logger& log);
    // The header and footer follow the configuration (run every visible frame).
    void sync_panel();
    // What the panel's widgets do, on this object.
    VisualizerPanelActions panel_actions();
    void choose_bars(int32_t bars);
    void move_slider(SettingsSlider slider, float value);

    // ---- drawing (visualizer_canvas.cpp) ----
    // The canvas's draw: the spectrum over the canvas, blended, with the
    // host's GL state as it was afterwards. Nothing while hidden or empty.
    void draw_canvas(int32_t width, int32_t height);
    // What the host's notice of a lost context does: forgets the GL objects
    // without deleting them (that context is gone, with them in it).
    void forget_gl();
    // Before a draw: makes the program and buffers again after a lost context,
    // also one the host did not tell of (the current context is new to the
    // renderer and knows neither of them). False when there is nothing to
    // draw with: before init, after shutdown, or when the program cannot be made.
    [[nodiscard]] bool ready_to_draw();
};

// The analyser's four values from the configuration.
AnalyzerSettings analyzer_settings(const VisualizerConfig& config);

}  // namespace kelvane::plugin::zephalo
