#pragma once
// The panel's sidebar: a button per provider and the library of the provider
// browsed (its top level, kept while one of its playlists is open on the
// browse page). It opens and closes with B (and Escape in the library), and
// remembers both that and the provider in the plug-in's configuration.
#include <array>
#include <cstdint>
#include <string>

#include "plugin_support/logger.h"
#include "plugin_support/panel/callback_table.h"
#include "rivulo/panel/panel_layout.h"
#include "rivulo/panel/panel_playback.h"
#include "rivulo/panel/panel_shared.h"

namespace kelvane::plugin::rivulo {

class ProviderSidebar {
public:
    ProviderSidebar(const Logger& log, PanelShared& shared, PanelPlayback& playback);
    ProviderSidebar(const ProviderSidebar&) = delete;
    ProviderSidebar& operator=(const ProviderSidebar&) = delete;

    // The sidebar's column, with its widgets' callbacks.
    WidgetHandle build();
    void show(const PlayerView& shown);
    void show_library(const PlayerListView& library);

    // The saved settings: open or not, and the provider by its exact name
    // (any other name keeps the provider). Writes no configuration.
    void set_sidebar(bool open, const std::string& provider_name);
    // Browses `kind` (from its top level, when it is another provider or has
    // nothing listed); with `focus` the sidebar opens and the library takes the focus.
    void select_browse_provider(ProviderKind kind, bool focus);
    // The next provider there is a service for, in the sidebar's order.
    void cycle_browse_provider();
    void toggle();
    void close();
    void activate_library_row();
    // Every item of the open playlist onto the end of the queue.
    void queue_open_playlist();
    void focus_library() const { shared_.focus(library_list_); }

    bool library_focused() const { return shared_.is_focused(library_list_); }
    bool control_focused() const;

private:
    PanelShared& shared_;
    PanelPlayback& playback_;
    CallbackTable callbacks_;
    std::array<WidgetHandle, kPanelProviderOrder.size()> provider_buttons_{};
    WidgetHandle column_ = 0, library_list_ = 0, library_hint_label_ = 0;
};

}  // namespace kelvane::plugin::rivulo
