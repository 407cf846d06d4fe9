#pragma once
#include <cstdint>
#include <string>

#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class Canvases;
class Host;
class Screen;

// Readable text of a panel or dialog and everything in it as on `screen`, one
// widget a line, indented by depth: kind, handle, texts and values (a
// canvas's size as `canvases` draws it), registered callbacks.
std::string dump_panel(const Screen& screen, const Canvases& canvases, int32_t panel);
std::string dump_dialog(const Screen& screen, const Canvases& canvases, int32_t dialog);
std::string dump_widget(const Screen& screen, const Canvases& canvases, WidgetHandle widget);

// The same on the host's own screen.
std::string dump_panel(const Host& host, int32_t panel);
std::string dump_dialog(const Host& host, int32_t dialog);
std::string dump_widget(const Host& host, WidgetHandle widget);

}  // namespace kelvane::devhost
