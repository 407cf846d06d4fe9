/*
 * Counts nested calls into a plug-in. When the outermost call returns, it faults any panel of that
 * plug-in still left inside an update.
 */
#include "devhost/plugin_calls.h"

#include <string>

#include "devhost/host.h"

namespace kelvane::devhost {

void PluginCalls::enter() {
    ++depth_;
    gl_.before_plugin_call();
}

void PluginCalls::leave(Plugin& p, const char* entry) {
    if (--depth_ > 0) return;
    for (Panel* panel : host_.panels().panels()) {
        if (panel->owner == &p && panel->in_update) {
            host_.fault(&p, "end_panel_update",
                        std::string(entry) + " returned with panel " + std::to_string(panel->id) +
                            " still inside begin_panel_update");
            // Clearing the flag means each leftover panel is reported only once.
            panel->in_update = false;
        }
    }
}

}  // namespace kelvane::devhost
