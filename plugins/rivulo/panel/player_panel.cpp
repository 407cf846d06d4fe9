// The panel's parts put together: the host panel and its widget tree, the
// panel's own handlers, the frame update and the refresh that hands each part
// its share of the view.
#include "rivulo/panel/player_panel.h"

#include "plugin_support/panel/key_map.h"
#include "plugin_support/panel/scoped_flag.h"
#include "rivulo/model/plugin_log.h"
#include "rivulo/panel/panel_layout.h"
#include "rivulo/session/playback_session.h"

namespace kelvane::plugin::rivulo {

namespace {

constexpr PanelPlacement kPlacement = {"right", 0.5f, "Rivulo"};

}  // namespace

// shared_ keeps only a reference to panel_ and must not use it here, since panel_ is made after
// it; build() runs only once every member exists.
PlayerPanel::PlayerPanel(KelvaneHost* host, PlaybackSession* session, SearchModel* search_model,
                         ArtworkCache* artwork_cache, ArtworkLoader* artwork_loader, PlayQueue* play_queue,
                         SpotifyBackend* spotify, BrowseService* browse_service, PanelHooks hooks)
    : shared_(HostApi(host), panel_,
              PanelServices{session, search_model, artwork_cache, artwork_loader, play_queue, spotify, browse_service},
              std::move(hooks)),
      playback_(shared_),
      row_images_(shared_.host(), artwork_cache, artwork_loader),
      sidebar_(plugin_logger(shared_.host()), shared_, playback_),
      search_(plugin_logger(shared_.host()), shared_, playback_),
      lists_(plugin_logger(shared_.host()), shared_, playback_),
      media_(plugin_logger(shared_.host()), shared_, playback_),
      transport_(plugin_logger(shared_.host()), shared_, playback_),
      keys_(shared_, sidebar_, search_, lists_, transport_),
      panel_(plugin_logger(shared_.host()), kPlacement) {
    // Without a session the browse model gets session id 0.
    shared_.browse.session_id = session != nullptr ? session->session_id() : 0;
    shared_.browse.provider = ProviderKind::spotify;
    build();
}

void PlayerPanel::build() {
    const HostApi& host = shared_.host();
    // Without a host table or a created panel the panel is marked closed and its GL counted as
    // released, so the update, the refresh, key handling and release_gl all do nothing.
    if (host.table() == nullptr || !panel_.created()) {
        closed_ = true;
        gl_released_ = true;
        return;
    }
    // The update batch is held in scope for the whole build.
    PanelUpdate batch = panel_.update();
    const WidgetHandle sidebar = sidebar_.build();
    const WidgetHandle header = search_.build_bar();
    const WidgetHandle pages = host.create_stack();
    // The pages are appended to the stack in this order: media, browse, search, then queue.
    media_.build_page(pages);
    lists_.build_browse_page(pages);
    search_.build_page(pages);
    lists_.build_queue_page(pages);
    const WidgetHandle split = host.create_split(sidebar, pages, panel_layout::kSidebarMinWidth,
                                                 panel_layout::kSidebarWidth, panel_layout::kSidebarMaxWidth);
    const WidgetHandle footer = transport_.build();
    const WidgetHandle root = host.create_header_footer_layout(header, panel_layout::kHeaderHeight, split, footer,
                                                               panel_layout::kFooterHeight);
    // A root the host refuses leaves an empty panel; nothing here could do better.
    (void)panel_.set_root(root);
}

void PlayerPanel::register_callbacks() {
    // Handlers are registered only for a live panel with a host table.
    if (shared_.host().table() == nullptr || closed_) return;
    CallbackTable& handlers = panel_.callbacks();
    handlers.on_key(id(),
                    [this](const KeyPress& press) { return handle_key(press.key, press.action, press.mods) != 0; });
    handlers.on_focus(id(), [this](bool focused) { on_focus(focused); });
    handlers.on_context_reset(id(), [this] { on_context_reset(); });
}

void PlayerPanel::unregister_callbacks() {
    panel_.callbacks().withdraw_panel_handlers();
}

void PlayerPanel::release_gl() {
    // Runs once; later calls return until a context reset clears the flag.
    if (gl_released_) return;
    row_images_.destroy_all();
    media_.release();
    gl_released_ = true;
}

void PlayerPanel::on_focus(bool focused) {
    // Only gaining focus calls the interaction callback, and only if one is set; any focus change
    // marks the lists for the next refresh.
    if (focused && interaction_callback_) interaction_callback_();
    shared_.dirty = true;
}

void PlayerPanel::on_context_reset() {
    // The old context's names are dropped without GL calls; clearing gl_released_ lets a later
    // release_gl delete the objects made in the new context.
    media_.forget_gl_objects();
    gl_released_ = false;
    shared_.dirty = true;
}

int32_t PlayerPanel::handle_key(int32_t key, int32_t action, int32_t mods) {
    // A closed panel uses no keys, and only presses and repeats reach the key map; the second
    // field of the KeyPress is left 0.
    if (closed_ || (action != keys::kPress && action != keys::kRepeat)) return 0;
    return keys_.handle(KeyPress{key, 0, action, mods}) ? 1 : 0;
}

void PlayerPanel::on_browse_completion(const BrowseCompletion& completion) {
    // A failure or a listing goes to the browse model with its generation; either way the lists
    // are worked out again.
    if (completion.failed) shared_.browse.on_error(completion.error, completion.generation);
    else shared_.browse.on_listing(completion.listing, completion.generation);
    shared_.dirty = true;
}

void PlayerPanel::update(double) {
    const HostApi& host = shared_.host();
    if (closed_ || host.raw() == nullptr || host.table() == nullptr) return;
    // The host closed the panel: it is marked closed, its handlers are withdrawn and its GL
    // released, so later calls do nothing.
    if (!panel_.open_on_host()) {
        panel_.closed_by_host();
        closed_ = true;
        // The host frees nothing of ours: handlers left behind would call into
        // a panel its owner is about to destroy.
        unregister_callbacks();
        release_gl();
        return;
    }
    int32_t width = 0;
    int32_t height = 0;
    const bool has_size = host.get_panel_size(id(), &width, &height).has_value();
    // Compact only for a known width from 1 up to below kCompactWidth; no size, or a width of 0,
    // leaves the panel wide.
    const bool now_compact = has_size && width >= 1 && width < kCompactWidth;
    if (now_compact != shared_.compact) {
        shared_.compact = now_compact;
        // If the sidebar just hid while its library list had focus, focus is asked to move to the
        // page shown.
        if (!shared_.sidebar_shown() && sidebar_.library_focused()) shared_.focus_request = true;
        shared_.dirty = true;
    }
    refresh();
}

void PlayerPanel::refresh() {
    const HostApi& host = shared_.host();
    if (host.raw() == nullptr || host.table() == nullptr || closed_) return;
    PlayerView shown;
    {
        PanelUpdate batch = panel_.update();
        // Set while the refresh writes the widgets.
        const ScopedFlag updating(shared_.updating);
        // The queue page names what plays and what became of it, which
        // changes with no list changing.
        std::string head = queue_head_text(playback_.queue_head());
        // Only a changed head text marks the lists dirty, so an unchanged head costs nothing.
        if (head != listed_queue_head_) {
            listed_queue_head_ = std::move(head);
            shared_.dirty = true;
        }
        // The dirty flag is read once here: the row images are prepared, and the view asked for
        // lists, only when the lists are due.
        const bool lists_due = shared_.dirty;
        if (lists_due) {
            row_images_.prepare(shared_.browse, shared_.services.search_model, shared_.services.play_queue);
        }
        shown = player_view(gather_view_inputs(lists_due));
        show(shown);
    }
    // Focus is applied after the update batch and the updating flag have ended, so the widgets it
    // targets have been written.
    apply_focus_requests();
    // An animated view asks the host for another redraw, which brings another refresh.
    if (shown.animate) host.request_panel_redraw(id());
}

PlayerViewInputs PlayerPanel::gather_view_inputs(bool lists_due) const {
    PlayerViewInputs in;
    in.view = shared_.view;
    in.sidebar_open = shared_.sidebar_open;
    in.compact = shared_.compact;
    in.library_selection = shared_.library_selection;
    in.queue_selection = shared_.queue_selection;
    in.lists_due = lists_due;
    playback_.fill_view_inputs(in);
    in.browse = &shared_.browse;
    in.has_browse_service = shared_.services.browse_service != nullptr;
    in.search = shared_.services.search_model;
    // The inputs point at the image map and the browse model by address; they are used only within
    // this refresh.
    in.row_images = &row_images_.by_address();
    return in;
}

void PlayerPanel::show(const PlayerView& shown) {
    // Only a view that carries lists writes them back and clears the dirty flag; every other frame
    // leaves the lists untouched.
    if (shown.lists) {
        const PlayerListsView& lists = *shown.lists;
        // The lists clamp the selections into their rows.
        if (shared_.browse.showing_children) shared_.library_selection = lists.library.selection;
        shared_.browse.selection = lists.browse.selection;
        shared_.queue_selection = lists.queue.selection;
        sidebar_.show_library(lists.library);
        lists_.show_lists(lists);
        search_.show_results(lists.results);
        // Images whose addresses no longer appear in any list are let go.
        row_images_.drop_unshown(lists.artwork_urls);
        shared_.dirty = false;
    }
    sidebar_.show(shown);
    media_.show(shown);
    lists_.show(shown);
    search_.show(shown);
    transport_.show(shown);
}

void PlayerPanel::apply_focus_requests() {
    // Without the host's focus call, the search-input request stays pending while the page-focus
    // request is dropped.
    const bool can_focus = shared_.host().offers(&KelvaneHostTable::focus_widget);
    if (shared_.focus_input_request && search_.input() != 0 && can_focus) {
        shared_.focus(search_.input());
        shared_.focus_input_request = false;
    }
    if (!shared_.focus_request) return;
    if (can_focus) {
        // The play/pause button is the default target; search prefers its results list over its
        // input, the queue view takes the queue list, and an open playlist takes the browse list.
        WidgetHandle target = transport_.play_pause_button();
        if (shared_.view == PanelView::search) {
            target = search_.results_list() != 0 ? search_.results_list() : search_.input();
        } else if (shared_.view == PanelView::queue) {
            target = lists_.queue_list();
        } else if (shared_.browse.showing_children) {
            target = lists_.browse_list();
        }
        shared_.focus(target);
    }
    shared_.focus_request = false;
}

}  // namespace kelvane::plugin::rivulo
