#pragma once
#include <cstdint>
#include <string>

#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class Host;

// Readable text of a panel or dialog and everything in it, one widget a line,
// indented by depth: kind, handle, texts and values, registered callbacks.
std::string dump_panel(const Host& host, int32_t panel);
std::string dump_dialog(const Host& host, int32_t dialog);
std::string dump_widget(const Host& host, WidgetHandle widget);

}  // namespace kelvane::devhost
