// The zephalo plug-in's entry points: start-up with its failure paths, the
// frame step, shut-down and the saved state.
#include <cstdio>
#include <optional>
#include <string>

#include "plugin_support/gl_loader.h"
#include "plugin_support/plugin_config.h"
#include "zephalo/panel/notice.h"
#include "zephalo/plugin/capture_count.h"
#include "zephalo/plugin/commands.h"
#include "zephalo/plugin/saved_state.h"
#include "zephalo/plugin/zephalo_plugin.h"
#include "zephalo/render/spectrum_shader.h"

namespace kelvane::plugin::zephalo {
namespace {

// Frames whose sample count goes to standard error: the first four of the
// process, whatever later inits do.
constexpr int32_t kFrameDiagnostics = 4;
int32_t g_frame_diagnostics = 0;

// Start-up failed after the capture was opened: it is closed (never started
// and stopped on this path); the skeleton discards everything made so far.
// The person sees no spectrum and is told `why`.
int32_t fail_init(HostApi host, VisualizerState& s, const char* text, const char* why) {
    plugin_logger(host).error(text);
    plugin_notifier(host).tell(std::string("The spectrum cannot be shown: ") + why, NoticeLevel::error);
    if (s.capture != 0) host.audio_capture_close(s.capture);
    return -1;
}

// The GL program and the panel; the rest of a start that has its capture.
int32_t start_drawing(HostApi host, VisualizerState& s) {
    const uint32_t program = build_spectrum_program();
    if (program == 0)
        return fail_init(host, s, "Failed to compile spectrum shader",
                         "its shader could not be built (the graphics driver's message is on standard error)");
    s.shader.reset(program);
    s.renderer.init(&s.shader);

    if (!s.open_panel(plugin_logger(host)))
        return fail_init(host, s, "Failed to create widget panel", "the host refused to create its panel");
    s.size_capture_buffer();

    register_visualizer_commands(host);
    plugin_logger(host).info("Zephalo visualizer initialized");
    return 0;
}

// A saved state belongs to the pane that holds the panel. False when the host
// can tell that `pane` is another one.
bool pane_holds_panel(HostApi host, const VisualizerState& s, int32_t pane) {
    if (!s.panel) return true;
    // A host that cannot tell (no host, or no pane lookup) gets the state for every pane.
    const std::optional<int32_t> panel_pane = host.get_panel_pane(s.panel->panel_id());
    if (!panel_pane) return true;
    return *panel_pane == 0 || pane == 0 || pane == *panel_pane;
}

// The newest samples into the capture buffer: how many of them the analyser
// may read (none without a capture, or from a host without reads: the idle
// wave shows).
int32_t read_capture(HostApi host, VisualizerState& s) {
    if (s.capture == 0) return 0;
    const std::optional<int64_t> reported =
        host.audio_capture_read(s.capture, s.capture_buffer.data(), s.capture_buffer.size());
    return reported ? usable_capture_count(*reported, s.capture_buffer.size()) : 0;
}

void write_frame_diagnostic(int32_t count, double dt) {
    if (g_frame_diagnostics >= kFrameDiagnostics) return;
    std::fprintf(stderr, "[zephalo] on_frame samples=%zu dt=%.3f\n", static_cast<size_t>(count), dt);
    std::fflush(stderr);
    ++g_frame_diagnostics;
}

}  // namespace

int32_t ZephaloPlugin::init(HostApi host) {
    const Logger log = plugin_logger(host);
    if (!load_gl()) {
        log.error("Failed to load GL function pointers");
        plugin_notifier(host).tell("The spectrum cannot be shown: OpenGL could not be loaded", NoticeLevel::error);
        return -1;
    }
    VisualizerState& s = PluginObject<VisualizerState>::create();

    // No section, or a host that keeps none, gives the defaults. Whoever
    // edited the section is told of each value not used, not only the log.
    s.config =
        read_config(PluginConfig(host, kPluginName).read_text().value_or("{}"), [&log, host](const std::string& line) {
            log.warn(line);
            plugin_notifier(host).tell(line + ". Fix it in the configuration section \"zephalo\"", NoticeLevel::warn);
        });
    if (!s.config.enabled) {
        log.info("Plugin disabled in config");
        plugin_notifier(host).tell(
            "The spectrum is turned off in the configuration (\"enabled\": false in the section \"zephalo\"); set "
            "it to true to show it",
            NoticeLevel::info);
        // A disabled plug-in starts (0) without an object: every entry returns at once.
        PluginObject<VisualizerState>::discard();
        return 0;
    }
    s.capture = host.audio_capture_open();
    if (s.capture == 0) {
        log.error("Host audio capture is unavailable or permission was denied");
        plugin_notifier(host).tell(
            "The spectrum cannot be shown: the host's audio capture is unavailable or permission was denied. "
            "Allow Kelvane to record sound, then load zephalo again",
            NoticeLevel::error);
        return -1;
    }
    host.audio_capture_start(s.capture);
    s.apply_settings();
    return start_drawing(host, s);
}

void ZephaloPlugin::shutdown(HostApi host, VisualizerState& s) {
    if (s.capture != 0) {
        host.audio_capture_stop(s.capture);
        host.audio_capture_close(s.capture);
        s.capture = 0;
    }
    s.renderer.release_gl();
    s.panel.reset();
    PluginObject<VisualizerState>::discard();
    plugin_logger(host).info("Zephalo visualizer shut down");
}

void ZephaloPlugin::on_frame(HostApi host, VisualizerState& s, double dt) {
    if (!s.visible) return;
    const int32_t count = read_capture(host, s);
    s.analyzer.process(s.capture_buffer.data(), count, static_cast<float>(dt));
    write_frame_diagnostic(count, dt);
    s.sync_panel();
}

const char* ZephaloPlugin::save_state(HostApi host, VisualizerState& s, int32_t pane) {
    if (!pane_holds_panel(host, s, pane)) return kNoState;
    // Owned here until the next call, as the host expects.
    static std::string text;
    text = format_saved_state(s.visible, s.config);
    return text.c_str();
}

void ZephaloPlugin::load_state(HostApi host, VisualizerState& s, int32_t pane, const char* json) {
    if (json == nullptr || *json == '\0') return;
    if (!pane_holds_panel(host, s, pane)) return;
    // Told as a configuration value is: the person sees the pane come back
    // with another value than the one kept, and why.
    const Logger log = plugin_logger(host);
    for (const StateValueNote& note : s.load_saved_state(json)) {
        log.warn(note.line);
        plugin_notifier(host).tell(note.line + ". The pane keeps that; change it " + std::string(note.change_it),
                                   NoticeLevel::warn);
    }
}

}  // namespace kelvane::plugin::zephalo

KELVANE_EXPORT_PLUGIN(kelvane::plugin::zephalo::ZephaloPlugin)
