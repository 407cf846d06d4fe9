// The four lists of a player panel as rows, selections and labels.
#include <algorithm>
#include <optional>

#include "rivulo/panel/player_view.h"
#include "rivulo/playback/play_queue.h"
#include "rivulo/search/browse_model.h"
#include "rivulo/search/provider_kind_names.h"
#include "rivulo/search/search_model.h"

namespace kelvane::plugin::rivulo {

namespace {

// Every list row of the panel can be chosen.
constexpr int32_t kRowSelectable = 1;
// For search results that are not playable: the row is shown but cannot be chosen.
constexpr int32_t kRowShownOnly = 0;

// Empty text becomes no value, so the row leaves that column out rather than showing an empty one.
std::optional<std::string> unless_empty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// Live wins over any duration; a duration of zero or less gives empty text, which unless_empty
// then drops from the row.
std::string duration_badge(int32_t duration_ms, bool live) {
    if (live) return player_texts::kLive;
    return duration_ms > 0 ? format_duration(duration_ms / kMsPerSecond) : std::string();
}

// No image map, or an address it does not hold, gives texture name 0.
uint32_t image_of(const PlayerViewInputs& in, const std::string& url) {
    if (in.row_images == nullptr) return 0;
    auto it = in.row_images->find(url);
    return it != in.row_images->end() ? it->second : 0;
}

std::vector<PanelRow> browse_item_rows(const PlayerViewInputs& in, const std::vector<BrowseItem>& items) {
    std::vector<PanelRow> rows;
    rows.reserve(items.size());
    for (const BrowseItem& item : items) {
        // Containers show "OPEN" in place of a duration.
        const std::string badge = item.is_container ? "OPEN" : duration_badge(item.duration_ms, item.is_live);
        rows.push_back(PanelRow{item.id, item.title, unless_empty(item.subtitle), unless_empty(badge),
                                image_of(in, item.artwork_url), kRowSelectable});
    }
    return rows;
}

PlayerListView library_list_view(const PlayerViewInputs& in, const BrowseModel& browse) {
    // While a playlist is open, browse.items holds its children, so the sidebar keeps showing the
    // saved top level.
    const std::vector<BrowseItem>& source = library_items(browse);
    PlayerListView list;
    list.rows = browse_item_rows(in, source);
    // With a playlist open, browse.selection belongs to the playlist's rows, so the sidebar uses
    // the stored library selection. Either way it is clamped: index 7 over 3 items gives 2.
    list.selection = clamp_row(browse.showing_children ? in.library_selection : browse.selection, source.size());
    // The label goes by priority: hidden sidebar first, then loading, error, no items, and only
    // then the provider's name.
    if (!sidebar_shown(in)) list.label = "Sidebar hidden";
    else if (browse.loading) list.label = std::string("Loading ") + provider_kind_name(browse.provider);
    else if (browse.has_error) list.label = browse.last_error.message;
    else if (source.empty()) list.label = "No library items";
    else list.label = provider_kind_name(browse.provider);
    return list;
}

PlayerListView browse_list_view(const PlayerViewInputs& in, const BrowseModel& browse) {
    PlayerListView list;
    list.rows = browse_item_rows(in, browse.items);
    list.selection = clamp_row(browse.selection, browse.items.size());
    // Loading beats an error, and an error beats the playlist title; an open playlist with no
    // title is called "Playlist".
    if (browse.loading) list.label = browse.showing_children ? "Loading playlist..." : "Loading...";
    else if (browse.has_error) list.label = browse.last_error.message;
    else if (browse.showing_children) list.label = browse.parent_title.empty() ? "Playlist" : browse.parent_title;
    else list.label = "Choose a library item from the sidebar";
    return list;
}

std::string search_status(const SearchModel& search) {
    switch (search.state) {
        case SearchState::closed:
        case SearchState::idle:
            // A closed and an idle search read the same: the hint with no query, otherwise how to
            // run it.
            return search.query.empty() ? player_texts::kSearchHint : "Press Enter to search";
        case SearchState::searching:
            return "Searching...";
        case SearchState::results:
            return std::to_string(search.results.size()) + " results";
        case SearchState::error:
            return search.last_error.message;
    }
    // Reached only for a state value outside the listed ones.
    return player_texts::kSearchHint;
}

PlayerListView results_list_view(const PlayerViewInputs& in) {
    PlayerListView list;
    // Without a search model the list has no rows, selection 0 and the hint as its label.
    if (in.search == nullptr) {
        list.label = player_texts::kSearchHint;
        return list;
    }
    const std::vector<SearchResult>& results = in.search->results;
    list.rows.reserve(results.size());
    for (const SearchResult& r : results) {
        // The row id is the result's uri, or its id when the uri is empty.
        list.rows.push_back(PanelRow{r.uri.empty() ? r.id : r.uri, r.title, unless_empty(r.subtitle),
                                     unless_empty(r.badge), image_of(in, r.artwork_url),
                                     r.playable ? kRowSelectable : kRowShownOnly});
    }
    list.selection = clamp_row(in.search->selection, results.size());
    list.label = search_status(*in.search);
    return list;
}

// What plays and how many wait. "Queue is empty" only when it is: items
// waiting while nothing plays say how to start them.
std::string queue_label(const QueueHead& head, const PlayQueue* queue) {
    // Without a queue nothing counts as waiting.
    const size_t waiting = queue != nullptr ? queue->upcoming().size() : 0;
    std::string label = queue_head_text(head);
    if (label.empty()) {
        // "Queue is empty" needs no queue at all, or no current item and none waiting; an empty
        // head text with a current item still gets the no-media text.
        if (queue == nullptr || (!queue->has_current() && waiting == 0)) return player_texts::kQueueEmpty;
        label = std::string(player_texts::kNoMedia) + " (Play/Pause starts the queue)";
    }
    // E.g. head "Now playing: X" with 3 waiting gives "Now playing: X  Next up: 3".
    if (waiting != 0) label += "  Next up: " + std::to_string(waiting);
    // A failed item is not passed over by itself: the person is told what moves on.
    const std::string wait = queue_wait_text(head, waiting);
    if (!wait.empty()) label += ". " + wait;
    return label;
}

PlayerListView queue_list_view(const PlayerViewInputs& in) {
    // A static empty vector keeps the reference valid when there is no queue.
    static const std::vector<QueueItem> kNone;
    const std::vector<QueueItem>& upcoming = in.queue != nullptr ? in.queue->upcoming() : kNone;
    PlayerListView list;
    list.rows.reserve(upcoming.size());
    for (const QueueItem& item : upcoming) {
        list.rows.push_back(PanelRow{item.uri, item.title, unless_empty(item.subtitle),
                                     unless_empty(duration_badge(item.duration_ms, item.is_live)),
                                     image_of(in, item.artwork_url), kRowSelectable});
    }
    list.selection = clamp_row(in.queue_selection, upcoming.size());
    list.label = queue_label(in.queue_head, in.queue);
    return list;
}

// Collects the artwork address of every row in the four lists, duplicates kept; with no playlist
// open the library and browse lists share browse.items, so each of those addresses appears twice.
std::vector<std::string> shown_artwork(const PlayerViewInputs& in, const BrowseModel& browse) {
    std::vector<std::string> urls;
    for (const BrowseItem& item : library_items(browse)) urls.push_back(item.artwork_url);
    for (const BrowseItem& item : browse.items) urls.push_back(item.artwork_url);
    if (in.search != nullptr) {
        for (const SearchResult& r : in.search->results) urls.push_back(r.artwork_url);
    }
    if (in.queue != nullptr) {
        for (const QueueItem& item : in.queue->upcoming()) urls.push_back(item.artwork_url);
    }
    return urls;
}

}  // namespace

std::string queue_head_text(const QueueHead& head) {
    // An empty title gives empty text whatever the kind, which queue_label treats as nothing
    // playing.
    if (head.title.empty()) return std::string();
    switch (head.kind) {
        case QueueHead::Kind::none:
            return std::string();
        case QueueHead::Kind::resolving:
            return "Resolving: " + head.title;
        case QueueHead::Kind::opening:
            return "Opening: " + head.title;
        case QueueHead::Kind::retrying:
            // Without retry details the text says only that it tries again.
            if (!head.retry) return "Failed to play, trying again: " + head.title;
            return "Failed to play, " + coming_retry_words(*head.retry) + ": " + head.title;
        case QueueHead::Kind::playing:
            return "Now playing: " + head.title;
        case QueueHead::Kind::paused:
            return "Paused: " + head.title;
        case QueueHead::Kind::failed:
            return "Failed to play: " + head.title;
        case QueueHead::Kind::waiting:
            return std::string(player_texts::kNoMedia) + " (Play/Pause plays " + head.title + ")";
    }
    // Reached only for a kind outside the listed ones.
    return std::string();
}

std::string queue_wait_text(const QueueHead& head, size_t upcoming) {
    // Only a failed head gets wait text; every other kind returns empty.
    if (head.kind != QueueHead::Kind::failed) return std::string();
    return upcoming != 0 ? "The queue waits here: Next plays the next item"
                         : "The queue waits here: Play/Pause tries it again";
}

int32_t clamp_row(int32_t index, size_t count) {
    // An empty list selects 0, not -1. Otherwise the index is held inside the rows: -2 over 5 rows
    // gives 0, and 9 gives 4.
    if (count == 0) return 0;
    return std::clamp<int32_t>(index, 0, static_cast<int32_t>(count) - 1);
}

const std::vector<BrowseItem>& library_items(const BrowseModel& browse) {
    // Both the sidebar and the artwork collection read through this, so an open playlist never
    // replaces the top level they show.
    return browse.showing_children ? browse.saved_root_items : browse.items;
}

PlayerListsView player_lists_view(const PlayerViewInputs& in) {
    // A default, empty browse model stands in when the inputs carry none.
    static const BrowseModel kNoBrowse;
    const BrowseModel& browse = in.browse != nullptr ? *in.browse : kNoBrowse;
    return PlayerListsView{library_list_view(in, browse), browse_list_view(in, browse), results_list_view(in),
                           queue_list_view(in), shown_artwork(in, browse)};
}

}  // namespace kelvane::plugin::rivulo
