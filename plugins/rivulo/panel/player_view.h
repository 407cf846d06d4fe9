#pragma once
// What a player panel shows, worked out without a host from what the panel
// read of its players and models this frame: the status, title and time
// texts, the sliders, the search bar, which page shows, and (when they are due)
// the four lists with their selections. The panel renders it through its
// widget writer, which passes on only what changed.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugin_support/panel/widget_writer.h"
#include "rivulo/model/search_result.h"
#include "rivulo/search/browse_item.h"
#include "rivulo/session/coming_retry.h"
#include "rivulo/session/early_end.h"
#include "rivulo/session/playback_state.h"
#include "rivulo/spotify/spotify_playback_snapshot.h"

namespace kelvane::plugin::rivulo {

class BrowseModel;
class PlayQueue;
class SearchModel;

// The texts the panel shows when there is nothing else to show, each once:
// the widget tree is built with them too.
namespace player_texts {
inline constexpr const char* kAppTitle = "Rivulo";
inline constexpr const char* kIdle = "Idle";
inline constexpr const char* kFailed = "Error";
inline constexpr const char* kStartHint = "Open a playlist or search to start playback";
inline constexpr const char* kNoMedia = "No media playing";
inline constexpr const char* kSearchHint = "Type a query and press Enter";
inline constexpr const char* kQueueEmpty = "Queue is empty";
inline constexpr const char* kNoTime = "0:00 / 0:00";
inline constexpr const char* kLive = "LIVE";
inline constexpr const char* kConnectToSearch = "Spotify is disconnected. Connect to search your library.";
}  // namespace player_texts

inline constexpr double kMsPerSecond = 1000.0;

enum class PanelView : uint8_t { main = 0, queue = 1, search = 2 };
// The page of the panel's stack that shows.
enum class PanelPage : uint8_t { now_playing, browse, search, queue };

// `index` inside a list of `count` rows; 0 for an empty list.
int32_t clamp_row(int32_t index, size_t count);
// What the sidebar's library lists: the top level, kept while a playlist is open.
const std::vector<BrowseItem>& library_items(const BrowseModel& browse);
// `value` inside 0..1 (a volume, a seek fraction); not-a-number gives `if_nan`.
float clamp_unit(float value, float if_nan = 0.0f);
// Playing, paused or refreshing: the session's item runs.
bool session_item_runs(PlaybackState state);

// "m:ss" or "h:mm:ss" of seconds rounded to the nearest; negative and
// not-a-number count as 0, anything beyond the 32-bit range of seconds saturates.
std::string format_duration(double seconds);
// "LIVE", the position alone without a duration, else "position / duration".
std::string format_time_text(double position_s, double duration_s, bool live);

// The item the queue page names first, and what became of it: an item is
// named playing only while a player runs it; on its way it is named by the
// step it is at.
struct QueueHead {
    enum class Kind : uint8_t {
        none,       // nothing to name
        resolving,  // its address is being resolved
        opening,    // its stream is being opened
        retrying,   // it failed, and it is tried again: now, or after a wait (`retry`)
        playing,    // a player runs it
        paused,
        failed,   // the queue's current item, whose playback failed and is not tried again
        waiting,  // the queue's current item while nothing plays: Play/Pause plays it
    };
    Kind kind = Kind::none;
    std::string title;
    std::string cause;                 // why it failed, in the session's words (failed and retrying)
    std::optional<ComingRetry> retry;  // which try, and when (retrying)
};

// What the panel read this frame. The models are borrowed for the call; a
// null one is a part the panel was opened without.
struct PlayerViewInputs {
    // The panel's own state.
    PanelView view = PanelView::main;
    bool sidebar_open = true;
    bool compact = false;
    bool muted = false;
    float volume = 1.0f;
    int32_t library_selection = 0;  // in the saved top level while a playlist is open
    int32_t queue_selection = 0;
    bool lists_due = false;  // something changed: the lists are worked out again

    // The music-streaming backend.
    bool has_backend = false;
    bool backend_connected = false;
    bool backend_selected = false;    // it is the panel's player
    bool backend_plays_here = false;  // ...and plays the item this panel started
    bool backend_active = false;
    SpotifyPlaybackSnapshot backend;

    // The playback session.
    bool has_session = false;
    PlaybackState session_state = PlaybackState::idle;
    bool session_retry_coming = false;  // a failed link waits to be tried again
    bool session_live = false;
    std::string session_error;
    std::string quality;  // the quality policy's name
    double session_position_s = 0;
    double session_duration_s = 0;
    std::optional<EarlyEnd> session_early_end;  // the last end of its media came well before its length

    NowPlaying now_playing;  // whichever player's item the panel shows
    QueueHead queue_head;    // what the queue page names first
    const PlayQueue* queue = nullptr;
    const BrowseModel* browse = nullptr;
    bool has_browse_service = false;
    const SearchModel* search = nullptr;
    // The host images of list rows by artwork address; an address not there has none.
    const std::unordered_map<std::string, uint32_t>* row_images = nullptr;
};

// One list: its rows, the row selected (clamped into the rows) and the label above or below it.
struct PlayerListView {
    std::vector<PanelRow> rows;
    int32_t selection = 0;
    std::string label;
};

struct PlayerListsView {
    PlayerListView library;
    PlayerListView browse;
    PlayerListView results;
    PlayerListView queue;
    std::vector<std::string> artwork_urls;  // every address the lists show
};

struct PlayerView {
    std::optional<PlayerListsView> lists;  // only when due

    bool sidebar_shown = true;
    PanelPage page = PanelPage::now_playing;
    bool backend_button_shown = false;  // the sidebar's music-streaming provider
    bool browse_buttons_shown = false;  // the sidebar's other providers

    // The search bar. A search provider the dropdown does not list gives way
    // to its first choice (`provider_fallback`, for the search model).
    std::vector<ProviderKind> dropdown_kinds;
    std::vector<std::string> dropdown_items;
    int32_t dropdown_index = -1;  // -1: none to select
    std::optional<ProviderKind> provider_fallback;
    bool has_search = false;
    std::string query;
    bool live_only = false;
    bool library_only = false;
    bool connect_shown = false;

    std::string title;
    std::string subtitle;
    std::string status;
    std::string media_state;

    std::string time;
    float seek = 0.0f;
    bool seek_shown = false;
    std::string volume_text;
    float volume = 1.0f;

    bool animate = false;  // playback moves: the panel asks for the next frame
};

// The sidebar is open and the panel wide enough for it.
bool sidebar_shown(const PlayerViewInputs& in);

PlayerView player_view(const PlayerViewInputs& in);
// The lists alone (player_view gives them when due).
PlayerListsView player_lists_view(const PlayerViewInputs& in);

// "Now playing: TITLE" and the like: what the queue page and
// rivulo.queue_status say of the item in the panel's player, or of the
// queue's current item while nothing plays; empty when there is neither.
std::string queue_head_text(const QueueHead& head);
// What the queue does after its item failed, and what plays it on: empty
// for any other head. `upcoming` is how many items wait after it.
std::string queue_wait_text(const QueueHead& head, size_t upcoming);

}  // namespace kelvane::plugin::rivulo
