#pragma once
// Records what korvid writes to the host (panels and widget writes), passing
// every call on to the devhost; can make the host refuse new panels.
#include <string>
#include <vector>

#include "kelvane/plugin_api.h"

namespace kelvane::plugin::korvid::testing {

struct HostSpy {
    // For PluginOptions::adjust_table.
    static void install(KelvaneHostTable& table);
    static void reset();

    // "create_widget_panel -> 0", "destroy_panel 0", "set_text 24 L:0.0 R:0.0 dB",
    // "set_items 4 6", "set_list_rows 7 2", "clear_children 21"...
    static std::vector<std::string> calls;
    static bool refuse_panels;
    // The calls that write a widget's content or visibility.
    static std::vector<std::string> widget_writes();
};

}  // namespace kelvane::plugin::korvid::testing
