/*
 * Runs calls into plug-ins around a shared nesting depth. enter raises the depth and prepares GL.
 * leave lowers it and, when the outermost call returns, faults any panel the plug-in left
 * mid-update. Each request method checks that the plug-in is running and has the entry, then goes
 * through dispatch.
 */
#include "devhost/core/plugin_calls.h"

#include "devhost/base/plugin.h"
#include "devhost/core/fault_log.h"
#include "devhost/core/host_gl.h"
#include "devhost/services/command_registry.h"
#include "devhost/services/event_bus.h"
#include "devhost/services/panel_registry.h"

namespace kelvane::devhost {

void PluginCalls::enter() {
    ++depth_;
    gl_.before_plugin_call();
}

void PluginCalls::leave(Plugin& p, const char* entry) {
    // Nested calls return early, so a callback that calls the host, which calls the plug-in again,
    // is judged once. For example, depth 1→2→1 skips the scan; only 1→0 scans.
    if (--depth_ > 0) return;
    for (Panel* panel : panels_.panels()) {
        if (panel->owner == &p && panel->in_update) {
            faults_.record(&p, "end_panel_update",
                           std::string(entry) + " returned with panel " + std::to_string(panel->id) +
                               " still inside begin_panel_update");
            // Cleared so the same unfinished update is not reported again after a later call.
            panel->in_update = false;
        }
    }
}

std::optional<int32_t> PluginCalls::create_panel(Plugin& p) {
    if (p.state() != PluginState::running || !p.descriptor().create_panel) return std::nullopt;
    int32_t result = 0;
    dispatch(p, "create_panel", [&] { result = p.descriptor().create_panel(p.host_object()); });
    return result;
}

std::optional<std::string> PluginCalls::save_state(Plugin& p, int32_t pane) {
    if (p.state() != PluginState::running || !p.descriptor().save_state) return std::nullopt;
    const char* text = nullptr;
    dispatch(p, "save_state", [&] { text = p.descriptor().save_state(p.host_object(), pane); });
    // A null pointer from the plug-in means no state; an empty string still yields a value.
    if (!text) return std::nullopt;
    return std::string(text);
}

bool PluginCalls::load_state(Plugin& p, int32_t pane, const std::string& text) {
    if (p.state() != PluginState::running || !p.descriptor().load_state) return false;
    dispatch(p, "load_state", [&] { p.descriptor().load_state(p.host_object(), pane, text.c_str()); });
    return true;
}

bool PluginCalls::run_command(std::string_view id) {
    const Command* c = commands_.find(id);
    if (!c) return false;
    Command copy = *c;  // the callback may register or drop commands
    if (copy.owner->state() != PluginState::running) return false;
    dispatch(*copy.owner, "command callback", [&] { copy.callback(copy.owner->host_object(), copy.user); });
    return true;
}

bool PluginCalls::press_chord(std::string_view chord) {
    const Command* c = commands_.find_by_chord(chord);
    // Looks the command up by chord, then runs it by its id, so it shares run_command's running
    // check and copy. Returns false when no command has the chord.
    return c && run_command(std::string(c->id));
}

int PluginCalls::fire_event(std::string_view event, std::string_view payload) {
    std::string name(event), data(payload);
    int called = 0;
    for (const Subscription& s : events_.subscribers(name)) {
        // An earlier subscriber may have dropped this one.
        if (!events_.active(s.serial) || s.owner->state() != PluginState::running) continue;
        dispatch(*s.owner, "event callback",
                 [&] { s.callback(s.owner->host_object(), name.c_str(), data.c_str(), s.user); });
        ++called;
    }
    return called;
}

}  // namespace kelvane::devhost
