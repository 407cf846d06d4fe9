/*
 * Builds the viewer's tab through HostPanel, and turns the user's typing, clicks and toggles into
 * calls on the LogPanelActions it was given. The owner then pushes a LogView back through
 * show_lines, or the status, search text and follow state through the show_ methods. writing_ is
 * set while show_search and show_follow write the search box and checkbox, so their callbacks do
 * not report those writes as user actions.
 */
#include "tallyo/panel/log_panel.h"

#include "plugin_support/panel/scoped_flag.h"
#include "plugin_support/panel/widget_styles.h"

namespace kelvane::plugin::tallyo {
namespace {

constexpr PanelPlacement kPlacement = {"tab", 0.5f, "Tallyo"};
constexpr const char* kNoFile = "No file loaded";

}  // namespace

// When the host refuses the panel, build is skipped and every handle stays kNoWidget; show_lines,
// focus_search and scroll_to_end then do nothing.
LogPanel::LogPanel(const Logger& log, std::string_view query, bool follow, LogPanelActions actions)
    : panel_(log, kPlacement), actions_(std::move(actions)) {
    if (panel_.created()) build(query, follow);
}

void LogPanel::build(std::string_view query, bool follow) {
    const HostApi& host = panel_.host();
    CallbackTable& callbacks = panel_.callbacks();
    WidgetWriter& writer = panel_.writer();
    search_input_ = host.create_text_input("Search...");
    writer.shows_text(search_input_, "");
    // The callback records the new text through the writer first. It forwards to the search action
    // only when writing_ is false, so a host echoing show_search's write is not taken for the
    // user.
    callbacks.on_text(search_input_, [this](std::string_view text) {
        panel_.writer().shows_text(search_input_, text);
        if (!writing_) actions_.search_changed(text);
    });
    const WidgetHandle prev_button = host.create_button("\xE2\x97\x80", styles::kButtonSmall);  // ◀
    callbacks.on_click(prev_button, [this] { actions_.previous_match(); });
    const WidgetHandle next_button = host.create_button("\xE2\x96\xB6", styles::kButtonSmall);  // ▶
    callbacks.on_click(next_button, [this] { actions_.next_match(); });
    follow_checkbox_ = host.create_checkbox("Follow", follow ? 1 : 0);
    writer.shows_checked(follow_checkbox_, follow);
    // Same guard as the search box: a toggle caused by show_follow is recorded but not passed on
    // as the user's.
    callbacks.on_toggle(follow_checkbox_, [this](bool checked) {
        panel_.writer().shows_checked(follow_checkbox_, checked);
        if (!writing_) actions_.follow_toggled(checked);
    });

    const WidgetHandle toolbar = host.create_row(8.0f);
    for (WidgetHandle w : {search_input_, prev_button, next_button, follow_checkbox_}) host.add_child(toolbar, w);

    lines_column_ = host.create_column(0.0f);
    scroll_view_ = host.create_scroll_view();
    host.add_child(scroll_view_, lines_column_);
    status_label_ = host.create_label(kNoFile, styles::kLabelMuted);
    panel_.writer().shows_text(status_label_, kNoFile);

    // The header is 36 high and the footer 24; the scroll view takes the rest.
    panel_.set_root(host.create_header_footer_layout(toolbar, 36.0f, scroll_view_, status_label_, 24.0f));
    // A search kept from before the panel opened (a loaded state) shows in its box.
    show_search(query);
}

void LogPanel::show_lines(const LogView& view) {
    if (lines_column_ == kNoWidget) return;
    const HostApi& host = panel_.host();
    {
        // The batch lives only inside this block, so the update ends before the status is written.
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

void LogPanel::show_search(std::string_view query) {
    // The flag is set for this write only and goes back when `own` leaves scope.
    const ScopedFlag own(writing_);
    panel_.writer().text(search_input_, query);
}

void LogPanel::show_follow(bool follow) {
    const ScopedFlag own(writing_);
    panel_.writer().checked(follow_checkbox_, follow);
}

void LogPanel::focus_search() const {
    // Whether the host gave the focus is ignored.
    if (search_input_ != kNoWidget) (void)panel_.host().focus_widget(panel_.id(), search_input_);
}

void LogPanel::scroll_to_end() const {
    if (scroll_view_ != kNoWidget) panel_.host().scroll_to_end(scroll_view_);
}

}  // namespace kelvane::plugin::tallyo
