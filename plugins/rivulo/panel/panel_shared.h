#pragma once
// What the parts of one player panel share: the services the panel borrows,
// the plug-in's hooks, the host panel (every part writes through its writer),
// the browse model behind the sidebar and the browse page, and the few
// settings more than one part reads or sets. Plus the two small widget helpers
// every part builds with.
#include <cstdint>
#include <functional>
#include <string>

#include "plugin_support/panel/host_panel.h"
#include "rivulo/model/search_result.h"
#include "rivulo/panel/last_playing_panel.h"
#include "rivulo/panel/player_view.h"
#include "rivulo/search/browse_model.h"

namespace kelvane::plugin::rivulo {

class ArtworkCache;
class ArtworkLoader;
class BrowseService;
class PlaybackSession;
class PlayQueue;
class SearchModel;
class SpotifyBackend;

// What the plug-in object hands every panel besides the services: whether its
// GL loader succeeded, the two configuration writes of the panel (the
// plug-in's configuration code owns the section's text; an empty write does
// nothing) and the plug-in's record of which panel started the item that
// plays (null: the panel keeps one of its own).
struct PanelHooks {
    bool gl_loaded = false;
    std::function<void(float volume)> save_master_volume;
    std::function<void(bool sidebar_open, const std::string& browse_provider)> save_sidebar_state;
    LastPlayingPanel* last_playing = nullptr;
};

// The services a panel borrows; a null one is a part the panel goes without.
struct PanelServices {
    PlaybackSession* session = nullptr;
    SearchModel* search_model = nullptr;
    ArtworkCache* artwork_cache = nullptr;
    ArtworkLoader* artwork_loader = nullptr;
    PlayQueue* play_queue = nullptr;
    SpotifyBackend* spotify = nullptr;
    BrowseService* browse_service = nullptr;
};

struct PanelShared {
    // `host_panel` is only kept: the parts are made before it.
    PanelShared(HostApi host, HostPanel& host_panel, const PanelServices& borrowed, PanelHooks panel_hooks);

    const HostApi& host() const { return host_api; }
    WidgetWriter& writer() { return panel.writer(); }
    int32_t panel_id() const { return panel.id(); }

    // The sidebar is open and the panel wide enough for it.
    bool sidebar_shown() const { return sidebar_open && !compact; }
    // A search widget's change is the user's (not the refresh's own write) and there is a search to change.
    bool takes_search_edits() const { return services.search_model != nullptr && !updating; }
    bool is_focused(WidgetHandle widget) const;
    void focus(WidgetHandle widget) const;
    void switch_to_search_view();
    void save_sidebar_state(bool open, ProviderKind kind) const;

    const HostApi host_api;
    HostPanel& panel;
    const PanelServices services;
    const PanelHooks hooks;
    BrowseModel browse;
    PanelView view = PanelView::main;
    PanelView previous_view = PanelView::main;  // where closing the search returns to
    bool sidebar_open = true;
    bool compact = false;
    // The lists are worked out again at the next refresh.
    bool dirty = true;
    // The refresh writes the widgets: their callbacks ignore what that causes.
    bool updating = false;
    // Focus the search input, or the widget of the page shown, at the next refresh.
    bool focus_input_request = false;
    bool focus_request = false;
    int32_t queue_selection = 0;
    int32_t library_selection = 0;  // in the saved top level while a playlist is open
};

// Appends `child` to `parent`; `child`.
WidgetHandle add_widget(const HostApi& host, WidgetHandle parent, WidgetHandle child);
// A list in the panel's list style, appended to `parent`.
WidgetHandle add_list(const HostApi& host, WidgetHandle parent);
// A page of the pages' stack: a label (first showing `label`) over a list.
struct ListPage {
    WidgetHandle page = 0;
    WidgetHandle label = 0;
    WidgetHandle list = 0;
};
ListPage add_list_page(const HostApi& host, WidgetHandle stack, const char* label);
// One list's rows, selection and label. An unchanged list is left alone by
// the writer: the host rebuilds every row of a list it is handed, and most
// dirty frames change none of them.
void show_list(WidgetWriter& writer, WidgetHandle list, WidgetHandle label, const PlayerListView& shown);

}  // namespace kelvane::plugin::rivulo
