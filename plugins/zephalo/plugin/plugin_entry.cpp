// The zephalo plug-in's entry points: start-up with its failure paths, the
// frame step, shut-down and the saved state.
#include <glad/gl.h>

#include <cstdio>
#include <memory>
#include <string>

#include "kelvane/plugin_api.h"
#include "plugin_support/gl_loader.h"
#include "zephalo/config/visualizer_config.h"
#include "zephalo/panel/visualizer_panel.h"
#include "zephalo/plugin/capture_count.h"
#include "zephalo/plugin/commands.h"
#include "zephalo/plugin/visualizer_state.h"
#include "zephalo/render/spectrum_shader.h"
#include "zephalo/state/saved_state.h"

namespace kelvane::plugin::zephalo {
namespace {

constexpr const char* kName = "zephalo";

// Frames whose sample count goes to standard error: the first four of the
// process, whatever later inits do.
constexpr int32_t kFrameDiagnostics = 4;
int32_t g_frame_diagnostics = 0;

void log_info(KelvaneHost* host, const char* text) {
    host->table->log_info(host, kName, text);
}

void log_error(KelvaneHost* host, const char* text) {
    host->table->log_error(host, kName, text);
}

void destroy_state() {
    delete g_visualizer;
    g_visualizer = nullptr;
}

// Start-up failed after the capture was opened: it is closed (never started
// and stopped on this path), and everything made so far goes.
int32_t fail_init(KelvaneHost* host, const char* text) {
    log_error(host, text);
    const KelvaneHostTable& t = *host->table;
    if (t.audio_capture_close != nullptr && g_visualizer->capture != 0) {
        t.audio_capture_close(host, g_visualizer->capture);
    }
    destroy_state();
    return -1;
}

int32_t plugin_init(KelvaneHost* host) {
    if (host == nullptr) return -1;
    const KelvaneHostTable& t = *host->table;
    if (!load_gl()) {
        log_error(host, "Failed to load GL function pointers");
        return -1;
    }
    g_visualizer = new VisualizerState();
    VisualizerState& s = *g_visualizer;

    const char* config_text = t.get_plugin_config(host, kName);
    s.config = read_config(config_text != nullptr ? config_text : "{}");
    if (!s.config.enabled) {
        log_info(host, "Plugin disabled in config");
        destroy_state();
        return 0;
    }

    s.capture = t.audio_capture_open != nullptr ? t.audio_capture_open(host) : 0;
    if (s.capture == 0) {
        log_error(host, "Host audio capture is unavailable or permission was denied");
        destroy_state();
        return -1;
    }
    if (t.audio_capture_start != nullptr) t.audio_capture_start(host, s.capture);

    apply_settings();

    const uint32_t program = build_spectrum_program();
    if (program == 0) return fail_init(host, "Failed to compile spectrum shader");
    s.shader.reset(program);
    s.renderer.init(&s.shader);

    s.panel = std::make_unique<VisualizerPanel>(host, &s, &s.renderer, &s.config, &s.visible);
    if (s.panel->create() < 0) return fail_init(host, "Failed to create widget panel");
    size_capture_buffer(s);

    register_visualizer_commands(host);
    log_info(host, "Zephalo visualizer initialized");
    return 0;
}

void plugin_shutdown(KelvaneHost* host) {
    if (g_visualizer == nullptr || host == nullptr) return;
    VisualizerState& s = *g_visualizer;
    const KelvaneHostTable& t = *host->table;
    if (s.capture != 0) {
        if (t.audio_capture_stop != nullptr) t.audio_capture_stop(host, s.capture);
        if (t.audio_capture_close != nullptr) t.audio_capture_close(host, s.capture);
        s.capture = 0;
    }
    s.renderer.release_gl();
    if (s.panel) {
        s.panel->teardown();
        s.panel.reset();
    }
    destroy_state();
    log_info(host, "Zephalo visualizer shut down");
}

void plugin_on_frame(KelvaneHost* host, double dt) {
    if (g_visualizer == nullptr || !g_visualizer->visible || host == nullptr) return;
    VisualizerState& s = *g_visualizer;
    const KelvaneHostTable& t = *host->table;
    int32_t count = 0;
    if (t.audio_capture_read != nullptr && s.capture != 0) {
        const int64_t reported =
            t.audio_capture_read(host, s.capture, s.capture_buffer.data(), s.capture_buffer.size());
        count = usable_capture_count(reported, s.capture_buffer.size());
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
    info->api_version = 16;
    info->name = kName;
    info->version = "0.1.0";
    info->description = "Real-time zephalo visualizer";
    info->author = "Kelvane plug-ins";
    return info;
}

// A saved state belongs to the pane that holds the panel. False when the host
// can tell that `pane` is another one.
bool pane_holds_panel(KelvaneHost* host, int32_t pane) {
    if (host == nullptr || host->table->get_panel_pane == nullptr || !g_visualizer->panel) return true;
    const int32_t panel_pane = host->table->get_panel_pane(host, g_visualizer->panel->panel_id());
    return panel_pane == 0 || pane == 0 || pane == panel_pane;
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
    read_saved_state(json, g_visualizer->visible, g_visualizer->config);
    apply_settings();
}

const PluginDescriptor kDescriptor = {
    plugin_init, plugin_shutdown, plugin_on_frame, plugin_get_info, plugin_save_state, plugin_load_state, nullptr,
};

}  // namespace
}  // namespace kelvane::plugin::zephalo

KELVANE_PLUGIN_EXPORT const PluginDescriptor* kelvane_plugin_init() {
    return &kelvane::plugin::zephalo::kDescriptor;
}
