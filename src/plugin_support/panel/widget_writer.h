#pragma once
// Writes widget content to the host only when it differs from what the widget
// shows, so a panel can render its whole view model every frame and the host
// hears only the changes. The writer remembers what it wrote per widget and
// property; what the user changes (typing, sliding, toggling, selecting) is
// told to it with the shows_* calls from the widget's callback, so the next
// write compares against the widget's real content.
//
//   writer.text(status_label, view.status);     // no host call when unchanged
//   writer.visible(hint_label, view.hint.has_value());
//
// A write to widget 0 (none) is skipped. Every write returns true when it
// called the host. Widgets that were removed (cleared children, a rebuilt
// part) are forgotten with forget() or forget_all().

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "plugin_support/host_api.h"

namespace kelvane {

// Visibility modes of set_visibility as the plug-ins use them.
inline constexpr int32_t kWidgetShown = 0;
inline constexpr int32_t kWidgetHidden = 2;

// One list row as the writer hands it to the host (as a ListRow).
struct PanelRow {
    std::string text;
    std::string detail;
    std::optional<std::string> meta;   // none: null
    std::optional<std::string> badge;  // none: null
    uint32_t image = 0;
    int32_t flags = 0;
    bool operator==(const PanelRow&) const = default;
};

class WidgetWriter {
public:
    explicit WidgetWriter(HostApi host) : host_(host) {}

    bool text(WidgetHandle widget, std::string_view text);
    bool value(WidgetHandle widget, float value);
    bool checked(WidgetHandle widget, bool checked);
    bool visibility(WidgetHandle widget, int32_t mode);
    bool visible(WidgetHandle widget, bool shown) { return visibility(widget, shown ? kWidgetShown : kWidgetHidden); }
    bool text_color(WidgetHandle widget, uint32_t rgba);
    // New items may move the host's selection: the selected index is written
    // again by the next selected_index().
    bool items(WidgetHandle widget, std::span<const std::string> items);
    bool selected_index(WidgetHandle widget, int32_t index);
    // New rows may move the host's selection: the list selection is written
    // again by the next list_selection().
    bool list_rows(WidgetHandle widget, std::span<const PanelRow> rows);
    bool list_selection(WidgetHandle widget, int32_t row);

    // What a widget shows after the user changed it.
    void shows_text(WidgetHandle widget, std::string_view text);
    void shows_value(WidgetHandle widget, float value);
    void shows_checked(WidgetHandle widget, bool checked);
    void shows_selected_index(WidgetHandle widget, int32_t index);
    void shows_list_selection(WidgetHandle widget, int32_t row);

    void forget(WidgetHandle widget);
    void forget_all() { shown_.clear(); }

    const HostApi& host() const { return host_; }

private:
    enum class Property : uint8_t { text, value, checked, visibility, text_color, items, selected, rows, selection };
    using Key = std::pair<WidgetHandle, Property>;

    // True (and remembered) when `shown` differs from what the widget shows.
    bool differs(WidgetHandle widget, Property property, std::string shown);
    void remember(WidgetHandle widget, Property property, std::string shown);

    HostApi host_;
    std::map<Key, std::string> shown_;
};

}  // namespace kelvane
