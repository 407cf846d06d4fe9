#pragma once
// The log viewer's tab: a toolbar (search box, previous and next match, a
// Follow checkbox), a scrolled column with one coloured label per line, and
// the status line. It shows a LogView and hands what the user does to the
// actions it was made with.
#include <functional>
#include <string>
#include <string_view>

#include "kelvane/plugin_api.h"
#include "plugin_support/logger.h"
#include "plugin_support/panel/host_panel.h"
#include "tallyo/panel/log_view.h"

namespace kelvane::plugin::tallyo {

struct LogPanelActions {
    std::function<void(std::string_view text)> search_changed;
    std::function<void()> previous_match;
    std::function<void()> next_match;
    std::function<void(bool checked)> follow_toggled;
};

class LogPanel {
public:
    // Builds the tab; created() is false when the host refused it. The
    // search box starts with `query` and the checkbox as `follow`.
    LogPanel(const Logger& log, std::string_view query, bool follow, LogPanelActions actions);

    bool created() const { return panel_.created(); }
    bool open_on_host() const { return panel_.open_on_host(); }
    void closed_by_host() { panel_.closed_by_host(); }

    // Replaces every line label, in one update.
    void show_lines(const LogView& view);
    void show_status(const std::string& status);
    // The search text and the follow mode when they changed other than by the
    // user's hand (a loaded state, the follow command); the widgets' own
    // callbacks do not run for it.
    void show_search(std::string_view query);
    void show_follow(bool follow);
    void scroll_to_end() const;
    // The search box takes the keyboard.
    void focus_search() const;

private:
    void build(std::string_view query, bool follow);

    HostPanel panel_;
    LogPanelActions actions_;
    WidgetHandle search_input_ = kNoWidget;
    WidgetHandle follow_checkbox_ = kNoWidget;
    // Set while the panel writes the two: a host that calls the callbacks
    // back for a plug-in's own change is not taken for the user.
    bool writing_ = false;
    WidgetHandle lines_column_ = kNoWidget;
    WidgetHandle scroll_view_ = kNoWidget;
    WidgetHandle status_label_ = kNoWidget;
};

}  // namespace kelvane::plugin::tallyo
