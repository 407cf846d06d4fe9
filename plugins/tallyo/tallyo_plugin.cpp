// The tallyo plug-in: its entry, descriptor and commands around the one
// LogMonitor, which exists from init to shutdown.
#include <memory>
#include <new>
#include <string>

#include "kelvane/plugin_api.h"
#include "plugin_support/command_table.h"
#include "plugin_support/logger.h"
#include "tallyo/log_monitor.h"

namespace kelvane::plugin::tallyo {
namespace {

std::unique_ptr<LogMonitor> g_monitor;
std::string g_saved_state;  // handed to the host; valid until the next save_state

// Nothing may leave a call from the host as an exception; the only one
// possible here is running out of memory on a large file.
template <class F>
void guarded(F&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

void cmd_open_log(KelvaneHost*, void*) {
    guarded([] {
        if (!g_monitor) return;
        const std::string file = g_monitor->default_log_path();
        if (!file.empty()) g_monitor->load_file(file.c_str());
    });
}

// Registered so the command exists for key bindings; searching is done in
// the panel's search box.
void cmd_search_log(KelvaneHost*, void*) {}

void cmd_toggle_follow(KelvaneHost*, void*) {
    guarded([] {
        if (g_monitor) g_monitor->toggle_follow();
    });
}

// A failure to load the file only logs its warning: init always succeeds.
int32_t tallyo_init(KelvaneHost* host) {
    guarded([&] {
        if (g_monitor) return;
        g_monitor = std::make_unique<LogMonitor>(host);
        static const CommandSpec kCommands[] = {
            {"tallyo.open", "Open log file", cmd_open_log, nullptr, nullptr},
            {"tallyo.search", "Search in log", cmd_search_log, nullptr, nullptr},
            {"tallyo.follow", "Toggle follow mode", cmd_toggle_follow, nullptr, nullptr},
        };
        // Not read: a command the host refuses is simply not there, and nothing is logged for it.
        (void)register_commands(HostApi(host), kCommands);
        const std::string file = g_monitor->default_log_path();
        if (!file.empty()) g_monitor->load_file(file.c_str());
        Logger(host, kPluginName).info("Tallyo initialized (v2 widget)");
    });
    return 0;
}

void tallyo_shutdown(KelvaneHost* host) {
    guarded([&] {
        if (!g_monitor) return;
        // The panel's widgets call into the monitor: the panel goes first.
        g_monitor->destroy_panel();
        g_monitor.reset();
        Logger(host, kPluginName).info("Tallyo shut down");
    });
}

void tallyo_on_frame(KelvaneHost*, double frame_seconds) {
    guarded([&] {
        if (g_monitor) g_monitor->update(frame_seconds);
    });
}

PluginInfo* tallyo_get_info(PluginInfo* info) {
    if (info == nullptr) return nullptr;
    info->api_version = 16;
    info->name = kPluginName;
    info->version = "0.2.0";
    info->description = "Searchable, scrollable log file viewer";
    info->author = "Kelvane plug-in team";
    return info;
}

const char* tallyo_save_state(KelvaneHost*, int32_t) {
    const char* result = nullptr;
    guarded([&] {
        if (!g_monitor) return;
        g_saved_state = g_monitor->save_state();
        result = g_saved_state.c_str();
    });
    return result;
}

void tallyo_load_state(KelvaneHost*, int32_t, const char* json) {
    guarded([&] {
        if (g_monitor) g_monitor->load_state(json);
    });
}

int32_t tallyo_create_panel(KelvaneHost*) {
    int32_t result = -1;
    guarded([&] {
        if (!g_monitor) return;
        g_monitor->create_panel();
        result = g_monitor->panel_created ? 0 : -1;
    });
    return result;
}

const PluginDescriptor kDescriptor = {tallyo_init,       tallyo_shutdown,   tallyo_on_frame,    tallyo_get_info,
                                      tallyo_save_state, tallyo_load_state, tallyo_create_panel};

}  // namespace
}  // namespace kelvane::plugin::tallyo

KELVANE_PLUGIN_EXPORT const PluginDescriptor* kelvane_plugin_init() {
    return &kelvane::plugin::tallyo::kDescriptor;
}
