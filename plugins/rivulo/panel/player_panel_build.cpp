// Construction, the widget tree, host callback registration and the release
// of the panel's host images and GL objects.
#include <algorithm>
#include <cmath>

#include "plugin_support/panel/widget_styles.h"
#include "rivulo/panel/panel_layout.h"
#include "rivulo/panel/player_panel.h"
#include "rivulo/search/provider_kind_names.h"
#include "rivulo/session/playback_session.h"

namespace kelvane::plugin::rivulo {

namespace {
// Initial state for both filter checkboxes, so each starts unticked.
constexpr int32_t kUnchecked = 0;
// Placement handed to the host panel when it is constructed in the initializer list.
constexpr PanelPlacement kPlacement = {"right", 0.5f, "Rivulo"};
}  // namespace

// The host panel is created in the initializer list, before the body runs. `last_playing` points
// at storage the hooks supply, or at `own_last_playing` when they supply none.
PlayerPanel::PlayerPanel(KelvaneHost* host_object, PlaybackSession* playback_session, SearchModel* search,
                         ArtworkCache* covers, ArtworkLoader* loader, PlayQueue* queue, SpotifyBackend* backend,
                         BrowseService* browse_svc, PanelHooks panel_hooks)
    : host(host_object),
      panel(plugin_logger(host), kPlacement),
      session(playback_session),
      search_model(search),
      artwork_cache(covers),
      artwork_loader(loader),
      play_queue(queue),
      spotify(backend),
      browse_service(browse_svc),
      hooks(std::move(panel_hooks)),
      last_playing(hooks.last_playing != nullptr ? hooks.last_playing : &own_last_playing) {
    // The browse model records the session's id, or 0 when there is no session.
    browse.session_id = session != nullptr ? session->session_id() : 0;
    // Browse starts on Spotify; `set_sidebar` can later switch to a saved provider by name.
    browse.provider = ProviderKind::spotify;
    // The renderer is told whether GL was loaded, as reported by the hooks.
    renderer.set_gl_available(hooks.gl_loaded);
    // Starts from the host's media volume when the host reports one; otherwise `volume` keeps its
    // initial value.
    if (std::optional<float> v = host.get_media_volume()) volume = clamp_unit(*v, 1.0f);
    // The widget tree is built last, after `volume` is known, because the volume slider is created
    // at that value.
    build_ui();
}

// Returns the child, so a widget can be created, attached and stored in one expression.
WidgetHandle PlayerPanel::add(WidgetHandle parent, WidgetHandle child) {
    host.add_child(parent, child);
    return child;
}

// Every list in the panel gets the same list style through this helper.
WidgetHandle PlayerPanel::make_list(WidgetHandle parent) {
    const WidgetHandle list = host.create_list();
    host.set_list_style(list, panel_layout::kListStyle);
    return add(parent, list);
}

void PlayerPanel::build_ui() {
    // With no host table or no host panel, the panel is marked closed and GL-released. Later
    // `register_callbacks` and `release_gl` calls then return at once.
    if (host.table() == nullptr || !panel.created()) {
        closed = true;
        gl_released = true;
        return;
    }
    // The update stays open while `batch` lives, so the whole tree is built inside one update of
    // the host panel.
    PanelUpdate batch = panel.update();
    // `build_sidebar` must run before the split is made, because it sets `sidebar_column`, which
    // the split takes as its first side.
    build_sidebar();
    const WidgetHandle header_column = build_search_bar();
    const WidgetHandle pages = build_pages();
    // The sidebar width starts at its default and is kept between its minimum and maximum.
    const WidgetHandle split = host.create_split(sidebar_column, pages, panel_layout::kSidebarMinWidth,
                                                 panel_layout::kSidebarWidth, panel_layout::kSidebarMaxWidth);
    const WidgetHandle footer_column = build_player_controls();
    // The search bar sits above the split, and the transport controls sit below it; both have
    // fixed heights.
    const WidgetHandle root = host.create_header_footer_layout(header_column, panel_layout::kHeaderHeight, split,
                                                               footer_column, panel_layout::kFooterHeight);
    // A root the host refuses leaves an empty panel; nothing here could do better.
    (void)panel.set_root(root);
    // Callbacks are installed only after every widget handle they capture has been assigned.
    install_widget_callbacks();
}

void PlayerPanel::build_sidebar() {
    sidebar_column = host.create_column(panel_layout::kWideGap);
    add(sidebar_column, host.create_label("PROVIDERS", styles::kLabelMuted));
    // `provider_buttons[i]` is built for `kPanelProviderOrder[i]`; `install_sidebar_callbacks`
    // relies on the same index to pick each button's provider.
    for (size_t i = 0; i < kPanelProviderOrder.size(); ++i) {
        provider_buttons[i] =
            add(sidebar_column, host.create_button(provider_kind_name(kPanelProviderOrder[i]), styles::kButtonSmall));
    }
    add(sidebar_column, host.create_separator(panel_layout::kHorizontal));
    add(sidebar_column, host.create_label("LIBRARY", styles::kLabelMuted));
    // The focus target that Tab, Escape and provider selection move to.
    library_list = make_list(sidebar_column);
    library_hint_label = add(sidebar_column, host.create_label("Choose a provider", styles::kLabelMuted));
}

WidgetHandle PlayerPanel::build_search_bar() {
    // Two rows: the query input with the provider dropdown, then the filter checkboxes. A spacer
    // pushes the Spotify status and connect button to the right end of the filter row.
    const WidgetHandle header_column = host.create_column(panel_layout::kNarrowGap);
    const WidgetHandle search_row = add(header_column, host.create_row(panel_layout::kWideGap));
    search_input = add(search_row, host.create_text_input("Search videos, tracks, or live..."));
    provider_dropdown = add(search_row, host.create_dropdown());
    const WidgetHandle filter_row = add(header_column, host.create_row(panel_layout::kWideGap));
    live_only_checkbox = add(filter_row, host.create_checkbox("Live Only", kUnchecked));
    library_checkbox = add(filter_row, host.create_checkbox("Library", kUnchecked));
    add(filter_row, host.create_spacer());
    spotify_row = add(filter_row, host.create_row(panel_layout::kNarrowGap));
    spotify_status_label = add(spotify_row, host.create_label("Spotify not connected", styles::kLabelMuted));
    connect_button = add(spotify_row, host.create_button("Connect Spotify", styles::kButtonPrimary));

    return header_column;
}

WidgetHandle PlayerPanel::build_pages() {
    // The stack holds four pages in this order: now playing, browse, search, queue.
    const WidgetHandle pages = host.create_stack();
    now_playing_page = add(pages, host.create_column(panel_layout::kWideGap));
    media_canvas = add(now_playing_page, host.create_canvas(panel_layout::kCanvasSide, panel_layout::kCanvasSide));
    media_state_label = add(now_playing_page, host.create_label(player_texts::kNoMedia, styles::kLabelMuted));
    browse_page = add(pages, host.create_column(panel_layout::kNarrowGap));
    browse_title_label = add(browse_page, host.create_label("Browse", styles::kLabelMuted));
    browse_list = make_list(browse_page);
    search_page = add(pages, host.create_column(panel_layout::kNarrowGap));
    search_status_label = add(search_page, host.create_label(player_texts::kSearchHint, styles::kLabelMuted));
    results_list = make_list(search_page);
    queue_page = add(pages, host.create_column(panel_layout::kNarrowGap));
    queue_label = add(queue_page, host.create_label(player_texts::kQueueEmpty, styles::kLabelMuted));
    queue_list = make_list(queue_page);

    return pages;
}

WidgetHandle PlayerPanel::build_player_controls() {
    // Three rows: titles and status, the transport buttons with the time, then the seek and volume
    // sliders.
    const WidgetHandle footer_column = host.create_column(panel_layout::kNarrowGap);
    const WidgetHandle title_row = add(footer_column, host.create_row(panel_layout::kWideGap));
    const WidgetHandle title_column = add(title_row, host.create_column(panel_layout::kTightGap));
    title_label = add(title_column, host.create_label(player_texts::kAppTitle, styles::kLabelTitle));
    subtitle_label = add(title_column, host.create_label(player_texts::kStartHint, styles::kLabelMuted));
    add(title_row, host.create_spacer());
    status_label = add(title_row, host.create_label(player_texts::kIdle, styles::kLabelMuted));
    const WidgetHandle transport_row = add(footer_column, host.create_row(panel_layout::kNarrowGap));
    prev_button = add(transport_row, host.create_button("Prev", styles::kButtonSecondary));
    play_pause_button = add(transport_row, host.create_button("Play/Pause", styles::kButtonPrimary));
    next_button = add(transport_row, host.create_button("Next", styles::kButtonSecondary));
    repeat_button = add(transport_row, host.create_button("Repeat", styles::kButtonSmall));
    shuffle_button = add(transport_row, host.create_button("Shuffle", styles::kButtonSmall));
    add(transport_row, host.create_spacer());
    time_label = add(transport_row, host.create_label(player_texts::kNoTime, styles::kLabelMuted));
    const WidgetHandle slider_row = add(footer_column, host.create_row(panel_layout::kWideGap));
    // The seek slider starts at its minimum.
    seek_slider = add(slider_row, host.create_slider(panel_layout::kSliderMin, panel_layout::kSliderMax,
                                                     panel_layout::kSliderMin, panel_layout::kSeekSliderStep));
    volume_label = add(slider_row, host.create_label("Vol 100%", styles::kLabelMuted));
    const WidgetHandle volume_box =
        add(slider_row, host.create_sized_box(panel_layout::kVolumeBoxWidth, panel_layout::kFreeHeight));
    // The volume slider starts at the volume read in the constructor.
    volume_slider = add(volume_box, host.create_slider(panel_layout::kSliderMin, panel_layout::kSliderMax, volume,
                                                       panel_layout::kVolumeSliderStep));

    return footer_column;
}

void PlayerPanel::register_callbacks() {
    // A panel that never came up registers nothing.
    if (host.table() == nullptr || closed) return;
    CallbackTable& handler_callbacks = panel.callbacks();
    handler_callbacks.on_key(
        panel_id, [this](const KeyPress& press) { return handle_key(press.key, press.action, press.mods) != 0; });
    handler_callbacks.on_focus(panel_id, [this](bool focused) { on_focus(focused); });
    handler_callbacks.on_context_reset(panel_id, [this] { on_context_reset(); });
}

void PlayerPanel::unregister_callbacks() {
    // Withdraws the key, focus and context-reset handlers registered above.
    panel.callbacks().withdraw_panel_handlers();
}

void PlayerPanel::destroy_row_images() {
    // Without `destroy_image` in the host table, the function returns before `clear()`, so the map
    // keeps its entries.
    if (!host.offers(&KelvaneHostTable::destroy_image)) return;
    for (const auto& [url, image] : row_images) {
        // Zero handles are skipped; they hold no host image.
        if (image != 0) host.destroy_image(image);
    }
    row_images.clear();
}

void PlayerPanel::release_gl() {
    // Runs once per release: `on_context_reset` clears `gl_released`, so the release runs again
    // after a reset.
    if (gl_released) return;
    destroy_row_images();
    renderer.release();
    gl_released = true;
}

void PlayerPanel::set_sidebar(bool open, const std::string& provider_name) {
    sidebar_open = open;
    // An empty or unknown name leaves the provider unchanged; the open state is applied in every
    // case.
    if (!provider_name.empty()) {
        for (ProviderKind kind : kPanelProviderOrder) {
            if (provider_name == provider_kind_name(kind)) {
                browse.set_provider(kind);
                break;
            }
        }
    }
    dirty = true;
}

}  // namespace kelvane::plugin::rivulo
