#include "tallyo/panel/log_panel.h"

#include "plugin_support/panel/widget_styles.h"

namespace kelvane::plugin::tallyo {
namespace {

constexpr PanelPlacement kPlacement = {"tab", 0.5f, "Tallyo"};
constexpr const char* kNoFile = "No file loaded";

}  // namespace

LogPanel::LogPanel(const Logger& log, bool follow, LogPanelActions actions)
    : panel_(log, kPlacement), actions_(std::move(actions)) {
    if (panel_.created()) build(follow);
}

void LogPanel::build(bool follow) {
    const HostApi& host = panel_.host();
    CallbackTable& callbacks = panel_.callbacks();
    const WidgetHandle search_input = host.create_text_input("Search...");
    callbacks.on_text(search_input, [this](std::string_view text) { actions_.search_changed(text); });
    const WidgetHandle prev_button = host.create_button("\xE2\x97\x80", styles::kButtonSmall);  // ◀
    callbacks.on_click(prev_button, [this] { actions_.previous_match(); });
    const WidgetHandle next_button = host.create_button("\xE2\x96\xB6", styles::kButtonSmall);  // ▶
    callbacks.on_click(next_button, [this] { actions_.next_match(); });
    const WidgetHandle follow_checkbox = host.create_checkbox("Follow", follow ? 1 : 0);
    callbacks.on_toggle(follow_checkbox, [this](bool checked) { actions_.follow_toggled(checked); });

    const WidgetHandle toolbar = host.create_row(8.0f);
    for (WidgetHandle w : {search_input, prev_button, next_button, follow_checkbox}) host.add_child(toolbar, w);

    lines_column_ = host.create_column(0.0f);
    scroll_view_ = host.create_scroll_view();
    host.add_child(scroll_view_, lines_column_);
    status_label_ = host.create_label(kNoFile, styles::kLabelMuted);
    panel_.writer().shows_text(status_label_, kNoFile);

    panel_.set_root(host.create_header_footer_layout(toolbar, 36.0f, scroll_view_, status_label_, 24.0f));
}

void LogPanel::show_lines(const LogView& view) {
    if (lines_column_ == kNoWidget) return;
    const HostApi& host = panel_.host();
    {
        PanelUpdate batch = panel_.update();
        host.clear_children(lines_column_);
        for (size_t i = 0; i < view.lines.size(); ++i) {
            const WidgetHandle label =
                host.create_label(line_label_text(i, view.lines[i].text).c_str(), styles::kLabelPlain);
            host.set_text_color(label, line_label_color(view.lines[i], static_cast<int32_t>(i) == view.current_line));
            host.add_child(lines_column_, label);
        }
    }
    show_status(view.status);
}

void LogPanel::show_status(const std::string& status) {
    panel_.writer().text(status_label_, status);
}

void LogPanel::scroll_to_end() const {
    if (scroll_view_ != kNoWidget) panel_.host().scroll_to_end(scroll_view_);
}

}  // namespace kelvane::plugin::tallyo
