#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class CliOutput;
class Host;
class Plugin;

// Reads what a command's arguments name: whole numbers, widgets ("#12",
// "Save", "button:Save"), slider values and plug-ins. Each reading that
// fails says why through the output and gives nothing.
class CliArgumentReader {
public:
    CliArgumentReader(Host& host, CliOutput& output) : host_(host), output_(output) {}

    // `what` names the argument in the failure ("N must be a whole number, not ...").
    std::optional<int32_t> number(const std::string& text, const char* what);
    std::optional<WidgetHandle> target(const std::string& spec);
    std::optional<float> slider_value(const std::string& text);
    Plugin* plugin_named(const std::string& name);
    Plugin* running_plugin_named(const std::string& name);  // also fails for one not running

private:
    Host& host_;
    CliOutput& output_;
};

}  // namespace kelvane::devhost
