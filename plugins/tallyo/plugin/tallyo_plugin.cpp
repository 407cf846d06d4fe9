// The tallyo plug-in: its descriptor and commands around the one LogMonitor,
// which exists from init to shutdown.
#include "plugin_support/command_table.h"
#include "plugin_support/plugin_entry.h"
#include "tallyo/plugin/log_monitor.h"

namespace kelvane::plugin::tallyo {
namespace {

void open_log(LogMonitor& monitor) {
    monitor.notices.tell(monitor.open_named_file());
}

// Searching is done in the panel's search box: the command leads there.
void search_log(LogMonitor& monitor) {
    monitor.focus_search();
}

void toggle_follow(LogMonitor& monitor) {
    monitor.toggle_follow();
}

}  // namespace

struct TallyoPlugin {
    using Object = LogMonitor;
    static constexpr PluginIdentity kIdentity = {kPluginName, "0.2.0", "Searchable, scrollable log file viewer",
                                                 "Kelvane plug-in team"};

    // A failure to load the file only logs its warning: init always succeeds.
    static int32_t init(HostApi host) {
        LogMonitor& monitor = PluginObject<LogMonitor>::create(host.raw());
        static const CommandSpec kCommands[] = {
            {"tallyo.open", "Open log file", &object_command<TallyoPlugin, &open_log>, nullptr, nullptr},
            {"tallyo.search", "Search in log", &object_command<TallyoPlugin, &search_log>, nullptr, nullptr},
            {"tallyo.follow", "Toggle follow mode", &object_command<TallyoPlugin, &toggle_follow>, nullptr, nullptr},
        };
        // A refused command leaves the others; the host says why.
        (void)register_commands(host, kCommands);
        // Nobody asked yet: what came of it waits in the status line.
        (void)monitor.open_named_file();
        Logger(host, kPluginName).info("Tallyo initialized (v2 widget)");
        return 0;
    }

    static void shutdown(HostApi host, LogMonitor& monitor) {
        // The panel's widgets call into the monitor: the panel goes first.
        monitor.destroy_panel();
        PluginObject<LogMonitor>::discard();
        Logger(host, kPluginName).info("Tallyo shut down");
    }

    static void on_frame(HostApi, LogMonitor& monitor, double frame_seconds) { monitor.update(frame_seconds); }

    // Every pane gets the plug-in's one state.
    static const char* save_state(HostApi, LogMonitor& monitor, int32_t) { return monitor.hand_out_state(); }
    static void load_state(HostApi, LogMonitor& monitor, int32_t, const char* json) { monitor.load_state(json); }

    static int32_t create_panel(HostApi, LogMonitor& monitor) {
        monitor.create_panel();
        return monitor.has_panel() ? 0 : -1;
    }
};

}  // namespace kelvane::plugin::tallyo

KELVANE_EXPORT_PLUGIN(kelvane::plugin::tallyo::TallyoPlugin)
