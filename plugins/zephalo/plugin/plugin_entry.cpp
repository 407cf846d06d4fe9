// The zephalo plug-in's entry points: start-up with its failure paths, the
// frame step, shut-down and the saved state.
#include <glad/gl.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "kelvane/plugin_api.h"
#include "plugin_support/gl_loader.h"
#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"
#include "plugin_support/plugin_config.h"
#include "plugin_support/plugin_entry.h"
#include "zephalo/config/visualizer_config.h"
#include "zephalo/panel/visualizer_panel.h"
#include "zephalo/plugin/capture_count.h"
#include "zephalo/plugin/commands.h"
#include "zephalo/plugin/plugin_log.h"
#include "zephalo/plugin/visualizer_state.h"
#include "zephalo/render/spectrum_shader.h"
#include "zephalo/state/saved_state.h"

namespace kelvane::plugin::zephalo {
namespace {

// Frames whose sample count goes to standard error: the first four of the
// process, whatever later inits do.
constexpr int32_t kFrameDiagnostics = 4;
int32_t g_frame_diagnostics = 0;

void destroy_state() {
    PluginObject<VisualizerState>::discard();
}

// Start-up failed after the capture was opened: it is closed (never started
// and stopped on this path), and everything made so far goes.
int32_t fail_init(HostApi host, VisualizerState& s, const char* text) {
    plugin_logger(host).error(text);
    if (s.capture != 0) host.audio_capture_close(s.capture);
    destroy_state();
    return -1;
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

}  // namespace

// The skeleton's binding: VisualizerState lives from a successful init to
// shutdown; a failed or disabled init discards it.
struct ZephaloPlugin {
    using Object = VisualizerState;
    static constexpr PluginIdentity kIdentity = {kPluginName, "0.1.0", "Real-time zephalo visualizer",
                                                 "Kelvane plug-ins"};
    // What save_state gives without a running plug-in, or for another pane.
    static constexpr const char* kNoState = "{}";

    static int32_t init(HostApi host) {
        const Logger log = plugin_logger(host);
        if (!load_gl()) {
            log.error("Failed to load GL function pointers");
            return -1;
        }
        VisualizerState& s = PluginObject<VisualizerState>::create();

        // No section, or a host that keeps none, gives the defaults.
        s.config = read_config(PluginConfig(host, kPluginName).read_text().value_or("{}"));
        if (!s.config.enabled) {
            log.info("Plugin disabled in config");
            destroy_state();
            return 0;
        }
        s.capture = host.audio_capture_open();
        if (s.capture == 0) {
            log.error("Host audio capture is unavailable or permission was denied");
            destroy_state();
            return -1;
        }
        host.audio_capture_start(s.capture);
        apply_settings();
        return start_drawing(host, s);
    }

    // The capture, the GL program and the panel; the rest of a start that has its capture.
    static int32_t start_drawing(HostApi host, VisualizerState& s) {
        const uint32_t program = build_spectrum_program();
        if (program == 0) return fail_init(host, s, "Failed to compile spectrum shader");
        s.shader.reset(program);
        s.renderer.init(&s.shader);

        s.panel = std::make_unique<VisualizerPanel>(host, &s, &s.renderer, &s.config, &s.visible);
        if (s.panel->create() < 0) return fail_init(host, s, "Failed to create widget panel");
        size_capture_buffer(s);

        register_visualizer_commands(host);
        plugin_logger(host).info("Zephalo visualizer initialized");
        return 0;
    }

    static void shutdown(HostApi host, VisualizerState& s) {
        if (s.capture != 0) {
            host.audio_capture_stop(s.capture);
            host.audio_capture_close(s.capture);
            s.capture = 0;
        }
        s.renderer.release_gl();
        if (s.panel) {
            s.panel->teardown();
            s.panel.reset();
        }
        destroy_state();
        plugin_logger(host).info("Zephalo visualizer shut down");
    }

    static void on_frame(HostApi host, VisualizerState& s, double dt) {
        if (!s.visible) return;
        int32_t count = 0;
        if (s.capture != 0) {
            // A host without reads gives no samples: the idle wave shows.
            const std::optional<int64_t> reported =
                host.audio_capture_read(s.capture, s.capture_buffer.data(), s.capture_buffer.size());
            if (reported) count = usable_capture_count(*reported, s.capture_buffer.size());
        }
        s.analyzer.process(s.capture_buffer.data(), count, static_cast<float>(dt));
        if (g_frame_diagnostics < kFrameDiagnostics) {
            std::fprintf(stderr, "[zephalo] on_frame samples=%zu dt=%.3f\n", static_cast<size_t>(count), dt);
            std::fflush(stderr);
            ++g_frame_diagnostics;
        }
        if (s.panel) s.panel->sync();
    }

    static const char* save_state(HostApi host, VisualizerState& s, int32_t pane) {
        if (!pane_holds_panel(host, s, pane)) return kNoState;
        // Owned here until the next call, as the host expects.
        static std::string text;
        text = format_saved_state(s.visible, s.config);
        return text.c_str();
    }

    static void load_state(HostApi host, VisualizerState& s, int32_t pane, const char* json) {
        if (json == nullptr || *json == '\0') return;
        if (!pane_holds_panel(host, s, pane)) return;
        s.load_saved_state(json);
    }
};

}  // namespace kelvane::plugin::zephalo

KELVANE_EXPORT_PLUGIN(kelvane::plugin::zephalo::ZephaloPlugin)
