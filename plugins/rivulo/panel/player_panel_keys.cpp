// Keys, widget callbacks and the small actions that keys and buttons share.
#include <algorithm>
#include <cmath>

#include "plugin_support/logger.h"
#include "rivulo/panel/player_panel.h"
#include "rivulo/playback/ytdlp_locator.h"
#include "rivulo/search/provider_kind_names.h"
#include "rivulo/search/search_model.h"
#include "rivulo/session/playback_session.h"
#include "rivulo/spotify/spotify_backend.h"

namespace kelvane::plugin::rivulo {

namespace {

// GLFW codes, as the host reports them.
constexpr int32_t kKeySpace = 32, kKeySlash = 47, kKeyA = 65, kKeyB = 66, kKeyD = 68, kKeyK = 75, kKeyL = 76,
                  kKeyM = 77, kKeyN = 78, kKeyP = 80, kKeyQ = 81, kKeyR = 82, kKeyS = 83, kKeyV = 86, kKeyEscape = 256,
                  kKeyEnter = 257, kKeyTab = 258, kKeyRight = 262, kKeyLeft = 263, kKeyDown = 264, kKeyUp = 265;
constexpr int32_t kActionPress = 1, kActionRepeat = 2;
constexpr int32_t kModControl = 0x02;
constexpr int32_t kLockMods = 0x10 | 0x20;  // Caps Lock and Num Lock change no binding

constexpr std::array<ProviderKind, 4> kProviderOrder = {ProviderKind::spotify, ProviderKind::youtube,
                                                        ProviderKind::soundcloud, ProviderKind::twitch};

int32_t clamp_index(int32_t index, size_t count) {
    if (count == 0) return 0;
    return std::clamp<int32_t>(index, 0, static_cast<int32_t>(count) - 1);
}

bool starts_with(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

enum class Stage { handled, not_handled, next };

}  // namespace

// ---- host callbacks ----

int32_t PlayerPanel::on_key(KelvaneHost*, int32_t, int32_t key, int32_t, int32_t action, int32_t mods, void* user) {
    if (user == nullptr) return 0;
    return static_cast<PlayerPanel*>(user)->handle_key(key, action, mods);
}

void PlayerPanel::on_focus(KelvaneHost*, int32_t, int32_t focused, void* user) {
    auto* panel = static_cast<PlayerPanel*>(user);
    if (panel == nullptr) return;
    if (focused != 0 && panel->interaction_callback) panel->interaction_callback();
    panel->dirty = true;
}

void PlayerPanel::on_context_reset(int32_t, void* user) {
    auto* panel = static_cast<PlayerPanel*>(user);
    if (panel == nullptr) return;
    panel->renderer.forget_gl_objects();
    panel->gl_released = false;
    panel->dirty = true;
}

// ---- focus facts ----

bool PlayerPanel::is_focused_widget(WidgetHandle widget) const {
    if (widget == 0) return false;
    return host.is_widget_focused(panel_id, widget).value_or(0) != 0;
}

bool PlayerPanel::other_control_focused() const {
    for (WidgetHandle w : {provider_dropdown, live_only_checkbox, library_checkbox, connect_button, prev_button,
                           play_pause_button, next_button, repeat_button, shuffle_button, seek_slider, volume_slider}) {
        if (is_focused_widget(w)) return true;
    }
    for (WidgetHandle w : provider_buttons) {
        if (is_focused_widget(w)) return true;
    }
    return false;
}

void PlayerPanel::focus(WidgetHandle widget) {
    if (widget != 0) host.focus_widget(panel_id, widget);
}

void PlayerPanel::switch_to_search_view() {
    if (view != static_cast<uint8_t>(PanelView::search)) {
        previous_view = view;
        view = static_cast<uint8_t>(PanelView::search);
    }
    if (search_model != nullptr) search_model->open();
}

// ---- keys ----

int32_t PlayerPanel::handle_key(int32_t key, int32_t action, int32_t raw_mods) {
    if (closed || (action != kActionPress && action != kActionRepeat)) return 0;
    const int32_t mods = raw_mods & ~kLockMods;
    const bool no_mod = mods == 0;
    const bool ctrl = (mods & kModControl) != 0;

    const bool input_focused = is_focused_widget(search_input);
    const bool library_focused = is_focused_widget(library_list);
    const bool browse_focused = is_focused_widget(browse_list);
    const bool results_focused = is_focused_widget(results_list);
    const bool queue_focused = is_focused_widget(queue_list);
    const bool list_focused = library_focused || browse_focused || results_focused || queue_focused;
    const bool control_focused = other_control_focused();

    // Stage 1: every view.
    if (key == kKeySlash && no_mod && !input_focused) {
        open_search();
        return 1;
    }
    if (key == kKeyK && ctrl) {
        open_search();
        return 1;
    }
    if (key == kKeyEnter && input_focused && search_model != nullptr) {
        switch_to_search_view();
        dirty = true;
        submit_or_play();
        return 1;
    }

    // Stage 2: the search view.
    if (view == static_cast<uint8_t>(PanelView::search) && search_model != nullptr) {
        switch (key) {
            case kKeyEscape:
                view = previous_view;
                search_model->close();
                focus_request = true;
                dirty = true;
                return 1;
            case kKeyTab:
                if (!no_mod) return 0;
                search_model->cycle_provider();
                dirty = true;
                return 1;
            case kKeyL:
                if (ctrl && search_model->provider == ProviderKind::spotify) {
                    search_model->toggle_library_only();
                    dirty = true;
                    return 1;
                }
                if (!no_mod || input_focused) return 0;
                search_model->toggle_live_only();
                dirty = true;
                return 1;
            case kKeyEnter:
                submit_or_play();
                return 1;
            case kKeyA: {
                if (!no_mod || input_focused) return 0;
                const SearchResult* result = search_model->selected_result();
                if (play_queue == nullptr || result == nullptr || !result->playable) return 1;
                play_queue->append(make_queue_item(*result));
                dirty = true;
                return 1;
            }
            default:
                return 0;
        }
    }

    // Stage 3: any other view.
    Stage stage = Stage::next;
    switch (key) {
        case kKeyEscape:
            if (view == static_cast<uint8_t>(PanelView::queue)) {
                view = static_cast<uint8_t>(PanelView::main);
                focus_request = true;
                dirty = true;
                stage = Stage::handled;
            } else if (browse.showing_children) {
                browse.go_back();
                dirty = true;
                if (sidebar_open && !compact) focus(library_list);
                stage = Stage::handled;
            } else if (library_focused && sidebar_open) {
                sidebar_open = false;
                save_sidebar_state(false, browse.provider);
                focus_request = true;
                dirty = true;
                stage = Stage::handled;
            }
            break;
        case kKeyTab:
            if (!no_mod) break;
            if (library_focused) {
                cycle_browse_provider();
                stage = Stage::handled;
            } else if (sidebar_open && !compact) {
                if (list_focused || !control_focused) {
                    focus(library_list);
                    stage = Stage::handled;
                }
            } else {
                view = view == static_cast<uint8_t>(PanelView::queue) ? static_cast<uint8_t>(PanelView::main)
                                                                      : static_cast<uint8_t>(PanelView::queue);
                focus_request = true;
                dirty = true;
                stage = Stage::handled;
            }
            break;
        case kKeyEnter:
            if (library_focused) {
                activate_library_row();
                stage = Stage::handled;
            } else if (browse_focused) {
                activate_browse_row();
                stage = Stage::handled;
            } else if (queue_focused) {
                play_queue_selection();
                stage = Stage::handled;
            }
            break;
        case kKeyB:
            if (!no_mod) break;
            if (input_focused) return 0;
            sidebar_open = !sidebar_open;
            save_sidebar_state(sidebar_open, browse.provider);
            if (!sidebar_open) {
                focus_request = true;
                dirty = true;
            } else {
                if (browse.items.empty() && !browse.loading && browse_service != nullptr) {
                    browse.open_root(browse_service);
                }
                focus(library_list);
                dirty = true;
            }
            return 1;
        case kKeyA:
            if (!no_mod) break;
            if (input_focused) return 0;
            if (library_focused && browse.showing_children) {
                if (play_queue != nullptr) {
                    for (const BrowseItem& item : browse.items) {
                        if (!item.is_container) play_queue->append(queue_item_from_browse_item(item));
                    }
                    dirty = true;
                }
                return 1;
            }
            if (browse_focused || (view == static_cast<uint8_t>(PanelView::main) && browse.showing_children)) {
                if (play_queue != nullptr && !browse.items.empty()) {
                    const BrowseItem& item =
                        browse.items[static_cast<size_t>(clamp_index(browse.selection, browse.items.size()))];
                    if (!item.is_container) {
                        play_queue->append(queue_item_from_browse_item(item));
                        dirty = true;
                    }
                }
                return 1;
            }
            // Stage 4 has no A, and stage 5 does not take it either.
            return 0;
        case kKeyD:
            if (!no_mod || !queue_focused) break;
            if (play_queue != nullptr && !play_queue->upcoming().empty()) {
                play_queue->remove(clamp_index(queue_selection, play_queue->upcoming().size()));
                const size_t left = play_queue->upcoming().size();
                if (left == 0) queue_selection = 0;
                else if (queue_selection >= static_cast<int32_t>(left))
                    queue_selection = static_cast<int32_t>(left) - 1;
                dirty = true;
            }
            return 1;
        default:
            break;
    }
    if (stage == Stage::handled) return 1;

    // Stages 4 and 5 leave every key to the search input while it has the focus.
    if (input_focused) return 0;

    // Stage 4: transport keys.
    if (no_mod) {
        switch (key) {
            case kKeySpace:
                play_pause();
                return 1;
            case kKeyN:
                next();
                return 1;
            case kKeyP:
                previous();
                return 1;
            case kKeyS:
                toggle_shuffle();
                return 1;
            case kKeyR:
                cycle_repeat();
                return 1;
            case kKeyQ:
                if (session != nullptr) {
                    session->cycle_quality();
                    dirty = true;
                }
                return 1;
            case kKeyM:
                toggle_mute();
                return 1;
            case kKeyV:
                paste_url();
                return 1;
            default:
                break;
        }
    }

    // Stage 5: volume and seeking.
    if (list_focused || control_focused || !no_mod) return 0;
    switch (key) {
        case kKeyUp:
            set_volume(volume + 0.05f);
            save_master_volume();
            return 1;
        case kKeyDown:
            set_volume(volume - 0.05f);
            save_master_volume();
            return 1;
        case kKeyLeft:
        case kKeyRight: {
            if (active_player != 2 || spotify == nullptr) return 0;
            if (spotify->bridge() == nullptr) return 1;
            const int64_t position = spotify->position_ms();
            int64_t target = 0;
            if (key == kKeyLeft) {
                target = position <= 5000 ? 0 : position - 5000;
            } else {
                target = position + 5000;
                const int32_t duration = spotify->playback_snapshot().duration_ms;
                if (duration > 0 && target > duration) target = duration;
            }
            spotify->seek(static_cast<uint32_t>(std::clamp<int64_t>(target, 0, UINT32_MAX)));
            return 1;
        }
        default:
            return 0;
    }
}

// ---- actions ----

void PlayerPanel::open_search() {
    if (search_model == nullptr) return;
    switch_to_search_view();
    focus_input_request = true;
    dirty = true;
}

void PlayerPanel::close_search() {
    if (search_model == nullptr || view != static_cast<uint8_t>(PanelView::search)) return;
    view = previous_view;
    search_model->close();
    focus_request = true;
    dirty = true;
}

void PlayerPanel::submit_or_play() {
    if (search_model == nullptr) return;
    if (is_focused_widget(results_list)) {
        play_selected_result();
        return;
    }
    const SearchState state = search_model->state;
    if (state == SearchState::error || state == SearchState::idle || search_model->query_changed()) {
        search_model->submit();
        dirty = true;
    } else if (state == SearchState::results && !search_model->results.empty()) {
        play_selected_result();
    }
}

void PlayerPanel::play_queue_current() {
    if (play_queue == nullptr) return;
    if (const QueueItem* item = play_queue->current()) {
        const QueueItem copy = *item;  // play_queue_item may change the queue
        play_queue_item(copy);
    }
}

void PlayerPanel::play_pause() {
    if (active_player == 2 && spotify != nullptr && started_last_item()) {
        const SpotifyPlaybackSnapshot snapshot = spotify->playback_snapshot();
        if (snapshot.is_playing) {
            spotify->pause();
        } else if (snapshot.ended) {
            if (!snapshot.track_uri.empty()) spotify->play_track(snapshot.track_uri, nullptr);
            else play_queue_current();
        } else if (!snapshot.track_uri.empty()) {
            spotify->resume();
        } else {
            play_queue_current();
        }
        dirty = true;
        return;
    }
    if (session != nullptr) {
        const PlaybackState state = session->state();
        if (state == PlaybackState::playing || state == PlaybackState::paused || state == PlaybackState::refreshing) {
            session->toggle_pause();
        } else {
            play_queue_current();
        }
    }
    dirty = true;
}

void PlayerPanel::next() {
    if (play_queue == nullptr) return;
    const std::string uri = play_queue->current() != nullptr ? play_queue->current()->uri : std::string();
    if (play_queue->advance()) play_queue_current();
    else next_in_listing(uri);
    dirty = true;
}

void PlayerPanel::previous() {
    if (play_queue == nullptr) return;
    const std::string uri = play_queue->current() != nullptr ? play_queue->current()->uri : std::string();
    if (play_queue->previous()) play_queue_current();
    else previous_in_listing(uri);
    dirty = true;
}

void PlayerPanel::cycle_repeat() {
    if (play_queue != nullptr) {
        play_queue->cycle_repeat_mode();
        dirty = true;
    } else if (session != nullptr) {
        session->reload();
    }
}

void PlayerPanel::toggle_shuffle() {
    if (play_queue == nullptr) return;
    play_queue->set_shuffle(!play_queue->shuffle());
    dirty = true;
}

void PlayerPanel::set_volume(float v) {
    v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    volume = v;
    if (v > 0) {
        unmuted_volume = v;
        muted = false;
    }
    // The master volume already scales everything the host plays: setting the
    // players too would apply the volume twice. Without a master the players
    // carry it themselves.
    if (host.offers(&KelvaneHostTable::set_media_volume)) {
        host.set_media_volume(v);
    } else {
        if (spotify != nullptr) spotify->set_volume(v);
        if (session != nullptr) session->set_volume(v);
    }
    dirty = true;
}

void PlayerPanel::toggle_mute() {
    if (!muted) {
        unmuted_volume = volume;
        muted = true;
        set_volume(0);
    } else {
        muted = false;
        set_volume(unmuted_volume);
    }
    save_master_volume();
}

void PlayerPanel::save_master_volume() {
    // A muted panel keeps the volume it will come back to: saving 0 would make
    // the next start silent, with nothing that M could restore.
    if (hooks.save_master_volume) hooks.save_master_volume(muted ? unmuted_volume : volume);
}

void PlayerPanel::save_sidebar_state(bool open, ProviderKind kind) {
    if (hooks.save_sidebar_state) hooks.save_sidebar_state(open, provider_kind_name(kind));
}

void PlayerPanel::paste_url() {
    if (session == nullptr) return;
    const std::optional<std::string> clipboard = host.get_clipboard_text();
    if (!clipboard || clipboard->empty()) return;
    const std::string text = trim_ascii_whitespace(*clipboard);
    if (starts_with(text, "http://") || starts_with(text, "https://") || starts_with(text, "www.")) {
        set_active_player(1);
        session->open_url(text);
        dirty = true;
    } else {
        Logger(host, "rivulo", 1024).warn("Clipboard text is not a URL, ignoring");
    }
}

void PlayerPanel::select_browse_provider(ProviderKind kind, bool want_focus) {
    if (kind != browse.provider || browse.items.empty()) {
        browse.set_provider(kind);
        queue_selection = 0;
        view = static_cast<uint8_t>(PanelView::main);
        if (browse_service != nullptr) browse.open_root(browse_service);
        if (want_focus) sidebar_open = true;
        save_sidebar_state(sidebar_open, kind);
        dirty = true;
        if (!want_focus) return;
        focus_request = false;
    }
    if (want_focus) focus(library_list);
}

void PlayerPanel::cycle_browse_provider() {
    size_t at = 0;
    for (size_t i = 0; i < kProviderOrder.size(); ++i) {
        if (kProviderOrder[i] == browse.provider) at = i;
    }
    bool found = false;
    ProviderKind chosen = browse.provider;
    for (size_t step = 1; step <= kProviderOrder.size(); ++step) {
        const ProviderKind kind = kProviderOrder[(at + step) % kProviderOrder.size()];
        const bool available = kind == ProviderKind::spotify ? spotify != nullptr : browse_service != nullptr;
        if (available) {
            chosen = kind;
            found = true;
            break;
        }
    }
    if (!found) return;
    if (chosen != browse.provider || browse.items.empty()) {
        browse.set_provider(chosen);
        queue_selection = 0;
        view = static_cast<uint8_t>(PanelView::main);
        if (browse_service != nullptr) browse.open_root(browse_service);
        sidebar_open = true;
        save_sidebar_state(true, chosen);
        dirty = true;
        focus_request = false;
    }
    focus(library_list);
}

void PlayerPanel::connect_spotify() {
    if (spotify == nullptr) return;
    // A second browser login would take another port while the first still
    // waits for the user; the pending one is the one to finish.
    if (spotify->oauth_in_progress()) {
        Logger(host, "rivulo", 1024).warn("Spotify OAuth flow already in progress \u2014 check your browser");
        return;
    }
    std::string url;
    std::string error;
    if (spotify->start_oauth(url, error)) host.open_url(url.c_str());
    else Logger(host, "rivulo", 1024).errorf("Spotify OAuth failed to start: %s", error.c_str());
}

void PlayerPanel::seek_spotify_fraction(float fraction) {
    if (active_player != 2 || spotify == nullptr) return;
    const int32_t duration = spotify->playback_snapshot().duration_ms;
    if (duration < 1 || spotify->bridge() == nullptr) return;
    const float v = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    spotify->seek(static_cast<uint32_t>(static_cast<float>(duration) * v));
}

// ---- widget callbacks ----

namespace {

PlayerPanel* panel_of(void* user) {
    return static_cast<PlayerPanel*>(user);
}

}  // namespace

void PlayerPanel::install_widget_callbacks() {
    for (size_t i = 0; i < provider_buttons.size(); ++i) {
        host.set_click_callback(
            provider_buttons[i],
            [](void* user) {
                auto* target = static_cast<ProviderTarget*>(user);
                target->panel->select_browse_provider(target->kind, true);
            },
            &provider_targets[i]);
    }
    host.set_select_callback(
        library_list,
        [](int32_t index, int32_t, void* user) {
            PlayerPanel* p = panel_of(user);
            if (p->updating) return;
            if (p->browse.showing_children) p->library_selection = index;
            else p->browse.selection = index;
        },
        this);
    host.set_activate_callback(
        library_list, [](int32_t, int32_t, void* user) { panel_of(user)->activate_library_row(); }, this);
    host.set_text_callback(
        search_input,
        [](const char* text, void* user) {
            PlayerPanel* p = panel_of(user);
            if (p->search_model == nullptr || p->updating) return;
            p->switch_to_search_view();
            p->dirty = true;
            p->search_model->set_query(text != nullptr ? text : "");
            p->dirty = true;
        },
        this);
    host.set_select_callback(
        provider_dropdown,
        [](int32_t index, int32_t, void* user) {
            PlayerPanel* p = panel_of(user);
            if (p->search_model == nullptr || p->updating) return;
            if (index < 0 || index >= static_cast<int32_t>(p->dropdown_kinds.size())) return;
            p->switch_to_search_view();
            p->dirty = true;
            p->search_model->set_provider(p->dropdown_kinds[static_cast<size_t>(index)]);
            p->dirty = true;
        },
        this);
    host.set_toggle_callback(
        live_only_checkbox,
        [](int32_t checked, void* user) {
            PlayerPanel* p = panel_of(user);
            if (p->search_model == nullptr || p->updating || (checked != 0) == p->search_model->live_only) return;
            p->switch_to_search_view();
            p->dirty = true;
            p->search_model->toggle_live_only();
            p->dirty = true;
        },
        this);
    host.set_toggle_callback(
        library_checkbox,
        [](int32_t checked, void* user) {
            PlayerPanel* p = panel_of(user);
            if (p->search_model == nullptr || p->updating || (checked != 0) == p->search_model->library_only) return;
            p->switch_to_search_view();
            p->dirty = true;
            p->search_model->toggle_library_only();
            p->dirty = true;
        },
        this);
    host.set_click_callback(
        connect_button, [](void* user) { panel_of(user)->connect_spotify(); }, this);
    host.set_draw_callback(media_canvas, &PlayerPanel::on_draw, this);
    host.set_select_callback(
        browse_list,
        [](int32_t index, int32_t, void* user) {
            PlayerPanel* p = panel_of(user);
            if (!p->updating) p->browse.selection = index;
        },
        this);
    host.set_activate_callback(
        browse_list, [](int32_t, int32_t, void* user) { panel_of(user)->activate_browse_row(); }, this);
    host.set_select_callback(
        results_list,
        [](int32_t index, int32_t, void* user) {
            PlayerPanel* p = panel_of(user);
            if (p->search_model == nullptr || p->updating) return;
            p->search_model->selection = clamp_index(index, p->search_model->results.size());
        },
        this);
    host.set_activate_callback(
        results_list, [](int32_t, int32_t, void* user) { panel_of(user)->play_selected_result(); }, this);
    host.set_select_callback(
        queue_list,
        [](int32_t index, int32_t, void* user) {
            PlayerPanel* p = panel_of(user);
            if (!p->updating) p->queue_selection = index;
        },
        this);
    host.set_activate_callback(
        queue_list, [](int32_t, int32_t, void* user) { panel_of(user)->play_queue_selection(); }, this);
    host.set_click_callback(
        prev_button, [](void* user) { panel_of(user)->previous(); }, this);
    host.set_click_callback(
        play_pause_button, [](void* user) { panel_of(user)->play_pause(); }, this);
    host.set_click_callback(
        next_button, [](void* user) { panel_of(user)->next(); }, this);
    host.set_click_callback(
        repeat_button, [](void* user) { panel_of(user)->cycle_repeat(); }, this);
    host.set_click_callback(
        shuffle_button, [](void* user) { panel_of(user)->toggle_shuffle(); }, this);
    host.set_value_callback(
        seek_slider,
        [](float value, void* user) {
            PlayerPanel* p = panel_of(user);
            if (!p->updating) p->seek_spotify_fraction(value);
        },
        this);
    host.set_value_callback(
        volume_slider,
        [](float value, void* user) {
            PlayerPanel* p = panel_of(user);
            if (p->updating) return;
            p->set_volume(value);
            p->save_master_volume();
        },
        this);
}

}  // namespace kelvane::plugin::rivulo
