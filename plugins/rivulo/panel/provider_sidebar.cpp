/*
 * Builds the sidebar column, one button per provider in `kPanelProviderOrder` and the library list
 * with its hint label, and shows what a worked-out `PlayerView` says of them. Clicks, selections
 * and key actions change the shared panel state: the browse model, the open flag, the selections,
 * the view and the focus request. Almost every change sets `shared_.dirty` so the next refresh
 * works out the lists again. Playing a plain row goes through `playback_`; `callbacks_` holds the
 * widget handlers, which capture `this`.
 */
#include "rivulo/panel/provider_sidebar.h"

#include "plugin_support/panel/widget_styles.h"
#include "rivulo/search/provider_kind_names.h"

namespace kelvane::plugin::rivulo {

// The shared state and the playback object are held by reference, so both must outlive the
// sidebar.
ProviderSidebar::ProviderSidebar(const Logger& log, PanelShared& shared, PanelPlayback& playback)
    : shared_(shared), playback_(playback), callbacks_(log.host(), log) {}

WidgetHandle ProviderSidebar::build() {
    const HostApi& host = shared_.host();
    column_ = host.create_column(panel_layout::kWideGap);
    add_widget(host, column_, host.create_label("PROVIDERS", styles::kLabelMuted));
    for (size_t i = 0; i < kPanelProviderOrder.size(); ++i) {
        const ProviderKind kind = kPanelProviderOrder[i];
        provider_buttons_[i] =
            add_widget(host, column_, host.create_button(provider_kind_name(kind), styles::kButtonSmall));
        // `kind` is captured by value, so each button selects its own provider and moves focus to
        // the library.
        callbacks_.on_click(provider_buttons_[i], [this, kind] { select_browse_provider(kind, true); });
    }
    add_widget(host, column_, host.create_separator(panel_layout::kHorizontal));
    add_widget(host, column_, host.create_label("LIBRARY", styles::kLabelMuted));
    library_list_ = add_list(host, column_);
    library_hint_label_ = add_widget(host, column_, host.create_label("Choose a provider", styles::kLabelMuted));
    callbacks_.on_select(library_list_, [this](int32_t index) {
        // The writer is told of the selection before the `updating` check, so it also learns of
        // selections the panel's own writes cause; only the person's changes reach the model.
        shared_.writer().shows_list_selection(library_list_, index);
        if (shared_.updating) return;
        // With a playlist open the list shows the saved top level, so the index is that level's
        // selection; otherwise it is the browse model's own.
        if (shared_.browse.showing_children) shared_.library_selection = index;
        else shared_.browse.selection = index;
    });
    callbacks_.on_activate(library_list_, [this](int32_t) { activate_library_row(); });
    return column_;
}

void ProviderSidebar::show(const PlayerView& shown) {
    WidgetWriter& writer = shared_.writer();
    writer.visible(column_, shown.sidebar_shown);
    for (size_t i = 0; i < provider_buttons_.size(); ++i) {
        const bool backend = kPanelProviderOrder[i] == ProviderKind::spotify;
        writer.visible(provider_buttons_[i], backend ? shown.backend_button_shown : shown.browse_buttons_shown);
    }
}

void ProviderSidebar::show_library(const PlayerListView& library) {
    show_list(shared_.writer(), library_list_, library_hint_label_, library);
}

void ProviderSidebar::set_sidebar(bool open, const std::string& provider_name) {
    shared_.sidebar_open = open;
    if (!provider_name.empty()) {
        for (ProviderKind kind : kPanelProviderOrder) {
            // A name that matches no provider leaves the browse provider unchanged, but the open
            // flag and `dirty` are still set.
            if (provider_name == provider_kind_name(kind)) {
                shared_.browse.set_provider(kind);
                break;
            }
        }
    }
    shared_.dirty = true;
}

void ProviderSidebar::select_browse_provider(ProviderKind kind, bool want_focus) {
    BrowseModel& browse = shared_.browse;
    // The provider is reloaded when it changes or has nothing loaded; choosing the current, loaded
    // provider only moves focus.
    if (kind != browse.provider || browse.items.empty()) {
        browse.set_provider(kind);
        shared_.queue_selection = 0;
        shared_.view = PanelView::main;
        if (shared_.services.browse_service != nullptr) browse.open_root(shared_.services.browse_service);
        if (want_focus) shared_.sidebar_open = true;
        shared_.save_sidebar_state(shared_.sidebar_open, kind);
        shared_.dirty = true;
        // When focus is wanted, a pending general focus request is dropped so the next refresh
        // does not move focus away from the library.
        if (!want_focus) return;
        shared_.focus_request = false;
    }
    if (want_focus) focus_library();
}

void ProviderSidebar::cycle_browse_provider() {
    // If the current provider is not in the order, cycling starts as if from index 0.
    size_t at = 0;
    for (size_t i = 0; i < kPanelProviderOrder.size(); ++i) {
        if (kPanelProviderOrder[i] == shared_.browse.provider) at = i;
    }
    // Steps run through every other provider and wrap, reaching the current one last. Example:
    // with three providers and the current at 2, it tries 0, 1, then 2. When none is available
    // nothing changes.
    for (size_t step = 1; step <= kPanelProviderOrder.size(); ++step) {
        const ProviderKind kind = kPanelProviderOrder[(at + step) % kPanelProviderOrder.size()];
        const bool available = kind == ProviderKind::spotify ? shared_.services.spotify != nullptr
                                                             : shared_.services.browse_service != nullptr;
        if (available) {
            select_browse_provider(kind, true);
            return;
        }
    }
}

void ProviderSidebar::toggle() {
    BrowseModel& browse = shared_.browse;
    shared_.sidebar_open = !shared_.sidebar_open;
    shared_.save_sidebar_state(shared_.sidebar_open, browse.provider);
    // Closing asks for focus elsewhere, since the focused sidebar control is hidden; opening loads
    // the root only when nothing is loaded and no load is running.
    if (!shared_.sidebar_open) {
        shared_.focus_request = true;
    } else {
        BrowseService* service = shared_.services.browse_service;
        if (browse.items.empty() && !browse.loading && service != nullptr) browse.open_root(service);
        focus_library();
    }
    shared_.dirty = true;
}

void ProviderSidebar::close() {
    shared_.sidebar_open = false;
    shared_.save_sidebar_state(false, shared_.browse.provider);
    shared_.focus_request = true;
    shared_.dirty = true;
}

void ProviderSidebar::activate_library_row() {
    BrowseModel& browse = shared_.browse;
    const std::vector<BrowseItem>& source = library_items(browse);
    if (source.empty()) return;
    const int32_t index =
        clamp_row(browse.showing_children ? shared_.library_selection : browse.selection, source.size());
    const BrowseItem item = source[static_cast<size_t>(index)];  // opening a container replaces the list
    if (item.is_container) {
        // The row is remembered as the library selection even when no browse service is there to
        // open it.
        shared_.library_selection = index;
        if (shared_.services.browse_service != nullptr) {
            browse.open_children(shared_.services.browse_service, item.id);
            shared_.view = PanelView::main;
            shared_.focus_request = true;
            shared_.dirty = true;
        }
        return;
    }
    playback_.play_now(queue_item_from_browse_item(item));
}

void ProviderSidebar::queue_open_playlist() {
    PlayQueue* queue = shared_.services.play_queue;
    if (queue == nullptr) return;
    for (const BrowseItem& item : shared_.browse.items) {
        // Only playable rows of the open list are appended, in list order; containers are skipped.
        if (!item.is_container) queue->append(queue_item_from_browse_item(item));
    }
    shared_.dirty = true;
}

bool ProviderSidebar::control_focused() const {
    for (WidgetHandle w : provider_buttons_) {
        if (shared_.is_focused(w)) return true;
    }
    return false;
}

}  // namespace kelvane::plugin::rivulo
