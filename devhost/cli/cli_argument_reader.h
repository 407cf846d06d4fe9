#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class CliOutput;
class Plugin;
class PluginRoster;
class Screen;

// Reads what a command's arguments name: whole numbers, widgets ("#12",
// "Save", "button:Save"), slider values and plug-ins. Each reading that
// fails says why through the output and gives nothing.
class CliArgumentReader {
public:
    // Widgets are named as `screen` shows them.
    CliArgumentReader(const Screen& screen, const PluginRoster& plugins, CliOutput& output)
        : screen_(screen), plugins_(plugins), output_(output) {}

    // `what` names the argument in the failure ("N must be a whole number, not ...").
    std::optional<int32_t> number(const std::string& text, const char* what);
    std::optional<WidgetHandle> target(const std::string& spec);
    std::optional<float> slider_value(const std::string& text);
    Plugin* plugin_named(const std::string& name);
    Plugin* running_plugin_named(const std::string& name);  // also fails for one not running

private:
    const Screen& screen_;
    const PluginRoster& plugins_;
    CliOutput& output_;
};

}  // namespace kelvane::devhost
