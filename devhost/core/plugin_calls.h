#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kelvane::devhost {

class CommandRegistry;
class EventBus;
class FaultLog;
class HostGl;
class PanelRegistry;
class Plugin;

// Every call into a plug-in. Each runs as the terminal runs it: the GL
// context made (when the plug-ins get one from the start) and current before
// it; calls may nest (a callback may call the host, which calls the plug-in
// again); once the outermost call returns, a panel the plug-in left inside
// begin_panel_update is a fault. On top of that, what the host asks of a
// running plug-in on someone's behalf (a person at the command line, a
// test): a panel, a pane's state saved or handed back, a command run by id
// or chord, an event fired to its subscribers.
class PluginCalls {
public:
    PluginCalls(HostGl& gl, PanelRegistry& panels, FaultLog& faults, const CommandRegistry& commands,
                const EventBus& events)
        : gl_(gl), panels_(panels), faults_(faults), commands_(commands), events_(events) {}

    // Runs `fn`, a call of `plugin`'s `entry` (a descriptor entry or a callback).
    template <class F>
    void dispatch(Plugin& plugin, const char* entry, F&& fn) {
        enter();
        std::forward<F>(fn)();
        leave(plugin, entry);
    }

    // The descriptor's create_panel; nullopt when the plug-in has none (or is not running).
    std::optional<int32_t> create_panel(Plugin& plugin);
    // The descriptor's save_state for a pane: the text (copied), or nullopt for
    // null or a missing entry.
    std::optional<std::string> save_state(Plugin& plugin, int32_t pane);
    bool load_state(Plugin& plugin, int32_t pane, const std::string& text);
    bool run_command(std::string_view id);
    bool press_chord(std::string_view chord);  // runs the command bound to it
    // Calls every subscriber of the event; returns how many were called.
    int fire_event(std::string_view event, std::string_view payload = {});

private:
    void enter();
    void leave(Plugin& plugin, const char* entry);

    HostGl& gl_;
    PanelRegistry& panels_;
    FaultLog& faults_;
    const CommandRegistry& commands_;
    const EventBus& events_;
    int depth_ = 0;
};

}  // namespace kelvane::devhost
