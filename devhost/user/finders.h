#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devhost/services/widget_tree.h"

namespace kelvane::devhost {

class Host;
class Screen;

struct WidgetQuery {
    std::optional<WidgetKind> kind;
    std::optional<std::string> text;  // exact text, or placeholder of an empty input
    std::optional<int32_t> panel;     // only inside this panel
    std::optional<int32_t> dialog;    // only inside this dialog
    bool shown_only = true;           // only what the user can see (open panels, shown dialogs)
};

// What the user sees on `screen` that matches, in tree order: open panels by
// id, then shown dialogs (or every live widget by handle when shown_only is false).
std::vector<WidgetHandle> find_widgets(const Screen& screen, const WidgetQuery& query);

// The one match, or 0 with the reason (none, or the candidates) in `error`.
WidgetHandle find_widget(const Screen& screen, const WidgetQuery& query, std::string* error = nullptr);

WidgetHandle find_by_text(const Screen& screen, std::string_view text, std::optional<WidgetKind> kind = std::nullopt);
std::vector<WidgetHandle> find_by_kind(const Screen& screen, WidgetKind kind);

// The same on the host's own screen.
std::vector<WidgetHandle> find_widgets(const Host& host, const WidgetQuery& query);
WidgetHandle find_widget(const Host& host, const WidgetQuery& query, std::string* error = nullptr);
WidgetHandle find_by_text(const Host& host, std::string_view text, std::optional<WidgetKind> kind = std::nullopt);
std::vector<WidgetHandle> find_by_kind(const Host& host, WidgetKind kind);

// One line naming a widget: `button #12 "Save"`.
std::string describe_widget(const Widget& widget);

}  // namespace kelvane::devhost
