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
    delete g_visualizer;
    g_visualizer = nullptr;
}

// Start-up failed after the capture was opened: it is closed (never started
// and stopped on this path), and everything made so far goes.
int32_t fail_init(HostApi host, const char* text) {
    plugin_logger(host).error(text);
    if (g_visualizer->capture != 0) host.audio_capture_close(g_visualizer->capture);
    destroy_state();
    return -1;
}

int32_t plugin_init(KelvaneHost* raw_host) {
    if (raw_host == nullptr) return -1;
    const HostApi host(raw_host);
    const Logger log = plugin_logger(host);
    if (!load_gl()) {
        log.error("Failed to load GL function pointers");
        return -1;
    }
    g_visualizer = new VisualizerState();
    VisualizerState& s = *g_visualizer;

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

    const uint32_t program = build_spectrum_program();
    if (program == 0) return fail_init(host, "Failed to compile spectrum shader");
    s.shader.reset(program);
    s.renderer.init(&s.shader);

    s.panel = std::make_unique<VisualizerPanel>(host, &s, &s.renderer, &s.config, &s.visible);
    if (s.panel->create() < 0) return fail_init(host, "Failed to create widget panel");
    size_capture_buffer(s);

    register_visualizer_commands(host);
    log.info("Zephalo visualizer initialized");
    return 0;
}

void plugin_shutdown(KelvaneHost* raw_host) {
    if (g_visualizer == nullptr || raw_host == nullptr) return;
    const HostApi host(raw_host);
    VisualizerState& s = *g_visualizer;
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

void plugin_on_frame(KelvaneHost* raw_host, double dt) {
    if (g_visualizer == nullptr || !g_visualizer->visible || raw_host == nullptr) return;
    const HostApi host(raw_host);
    VisualizerState& s = *g_visualizer;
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

PluginInfo* plugin_get_info(PluginInfo* info) {
    if (info == nullptr) return nullptr;
    info->api_version = kPluginApiVersion;
    info->name = kPluginName;
    info->version = "0.1.0";
    info->description = "Real-time zephalo visualizer";
    info->author = "Kelvane plug-ins";
    return info;
}

// A saved state belongs to the pane that holds the panel. False when the host
// can tell that `pane` is another one.
bool pane_holds_panel(HostApi host, int32_t pane) {
    if (!g_visualizer->panel) return true;
    // A host that cannot tell (no host, or no pane lookup) gets the state for every pane.
    const std::optional<int32_t> panel_pane = host.get_panel_pane(g_visualizer->panel->panel_id());
    if (!panel_pane) return true;
    return *panel_pane == 0 || pane == 0 || pane == *panel_pane;
}

const char* plugin_save_state(KelvaneHost* host, int32_t pane) {
    // Owned here until the next call, as the host expects.
    static std::string text;
    if (g_visualizer == nullptr || !pane_holds_panel(host, pane)) {
        text = "{}";
        return text.c_str();
    }
    text = format_saved_state(g_visualizer->visible, g_visualizer->config);
    return text.c_str();
}

void plugin_load_state(KelvaneHost* host, int32_t pane, const char* json) {
    if (g_visualizer == nullptr || json == nullptr || *json == '\0') return;
    if (!pane_holds_panel(host, pane)) return;
    g_visualizer->load_saved_state(json);
}

const PluginDescriptor kDescriptor = {
    plugin_init, plugin_shutdown, plugin_on_frame, plugin_get_info, plugin_save_state, plugin_load_state, nullptr,
};

}  // namespace
}  // namespace kelvane::plugin::zephalo

KELVANE_PLUGIN_EXPORT const PluginDescriptor* kelvane_plugin_init() {
    return &kelvane::plugin::zephalo::kDescriptor;
}
