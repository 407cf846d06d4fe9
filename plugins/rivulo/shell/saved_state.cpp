/*
 * Writes a pane's saved state as JSON and restores it. The queue is written as the last member,
 * current item first. When reading, the queue comes from a full parse or, if that fails, from a
 * bracket-matched slice; out-of-range numbers in an item keep their defaults. apply_saved_state
 * sets the session's values through its setters and restores the queue only into an empty one.
 */
#include "rivulo/shell/saved_state.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "plugin_support/json_key_search.h"
#include "plugin_support/json_members.h"
#include "plugin_support/state_json.h"
#include "rivulo/model/display_text.h"
#include "rivulo/search/provider_kind_names.h"

namespace kelvane::plugin::rivulo {
namespace {

using nlohmann::json;

QueueItem item_from_json(const json& object) {
    QueueItem item;
    // A provider outside 0..spotify, such as 99, leaves kind at its default.
    const int64_t provider = json_members::integer_member<int64_t>(object, "provider").value_or(0);
    if (provider >= 0 && provider <= static_cast<int64_t>(ProviderKind::spotify)) {
        item.kind = static_cast<ProviderKind>(provider);
    }
    item.uri = json_members::string_or(object, "uri", "");
    item.title = json_members::string_or(object, "title", "");
    item.subtitle = json_members::string_or(object, "subtitle", "");
    cut_display_text(item.title);
    cut_display_text(item.subtitle);
    const int64_t duration = json_members::integer_member<int64_t>(object, "duration_ms").value_or(0);
    // A duration that does not fit in 32 bits, such as 5000000000, keeps the default instead of
    // wrapping.
    if (duration >= std::numeric_limits<int32_t>::min() && duration <= std::numeric_limits<int32_t>::max()) {
        item.duration_ms = static_cast<int32_t>(duration);
    }
    item.is_live = json_members::bool_or(object, "is_live", false);
    return item;
}

// The older reader's slice: from the '[' after "queue": to its partner,
// counting every bracket (also those inside strings); the lone '[' when none closes.
std::string bracket_slice(const char* text) {
    const std::optional<size_t> bracket = find_json_key_opening(text, "queue", '[');
    if (!bracket) return {};
    const char* start = text + *bracket;
    int depth = 0;
    // Brackets inside strings are counted as well, so a title containing "]" can end the slice
    // early; the later parse then decides.
    for (const char* p = start; *p != '\0'; ++p) {
        if (*p == '[') {
            ++depth;
        } else if (*p == ']') {
            if (depth == 1) return std::string(start, static_cast<size_t>(p - start + 1));
            --depth;
        }
    }
    // An unclosed "[" fails to parse as an array, so nothing is read.
    return std::string(start, 1);
}

std::optional<json> saved_queue_array(const char* text) {
    // Parsed without exceptions: broken text comes back discarded and falls through to the slice.
    json whole = json::parse(text, nullptr, false);
    if (!whole.is_discarded()) {
        const json* queue = json_members::array_member(whole, "queue");
        // A valid document without a "queue" array yields nothing; the slice is not tried.
        if (queue == nullptr) return std::nullopt;
        return *queue;
    }
    const std::string slice = bracket_slice(text);
    if (slice.empty()) return std::nullopt;
    json array = json::parse(slice, nullptr, false);
    // A slice that fails to parse, or is not an array, yields nothing.
    if (array.is_discarded() || !array.is_array()) return std::nullopt;
    return array;
}

bool queue_empty(const PlayQueue& queue) {
    return !queue.has_current() && queue.upcoming().empty();
}

}  // namespace

// first is shared across calls, so a comma goes before every item except the first.
void write_queue_item_json(bool& first, std::string& out, const QueueItem& item) {
    if (!first) out += ',';
    first = false;
    StateJsonWriter w;
    w.add_int("provider", static_cast<int64_t>(item.kind));
    w.add_string("uri", item.uri);
    w.add_string("title", item.title);
    w.add_string("subtitle", item.subtitle);
    w.add_int("duration_ms", item.duration_ms);
    w.add_bool("is_live", item.is_live);
    out += w.finish();
}

std::string write_saved_state(const PanelEntry& entry, const PlayQueue& queue) {
    // Expects entry.session to be set.
    const PlaybackSession& session = *entry.session;
    StateJsonWriter w;
    w.add_string("url", session.url());
    w.add_float("volume", session.volume());
    w.add_string("quality", quality_policy_name(session.quality_policy()));
    if (entry.search_model) w.add_string("search_provider", provider_kind_name(entry.search_model->provider));
    w.add_int("repeat_mode", static_cast<int64_t>(queue.repeat_mode()));
    w.add_bool("shuffle", queue.shuffle());

    std::string items = "[";
    bool first = true;
    if (const QueueItem* current = queue.current()) write_queue_item_json(first, items, *current);
    for (const QueueItem& item : queue.upcoming()) write_queue_item_json(first, items, item);
    items += ']';

    std::string text = w.finish();
    // Example: {"url":"x"} becomes {"url":"x","queue":[...]}.
    text.pop_back();  // the closing brace: "queue" goes last
    text += ",\"queue\":";
    text += items;
    text += '}';
    return text;
}

std::vector<QueueItem> read_saved_queue(const char* text) {
    std::vector<QueueItem> items;
    // Null text gives an empty list.
    if (text == nullptr) return items;
    std::optional<json> array = saved_queue_array(text);
    if (!array) return items;
    for (const json& element : *array) {
        // Elements that are not objects are skipped.
        if (element.is_object()) items.push_back(item_from_json(element));
    }
    return items;
}

void apply_saved_state(PanelEntry& entry, PlayQueue& queue, const char* text) {
    if (text == nullptr || !entry.session) return;
    PlaybackSession& session = *entry.session;
    // Single keys are looked up in the raw text, so unreadable JSON still yields whatever keys can
    // be found.
    const std::string url = json_find_string(text, "url", "");
    session.set_volume(json_find_float(text, "volume", 1.0f));
    // A missing "quality" is read as "auto".
    session.set_quality_policy(parse_quality_policy(json_find_string(text, "quality", "auto")));

    const std::string provider = json_find_string(text, "search_provider", "");
    // An unknown provider name matches no kind and leaves the search provider as it was.
    if (entry.search_model && !provider.empty()) {
        for (ProviderKind kind :
             {ProviderKind::youtube, ProviderKind::twitch, ProviderKind::soundcloud, ProviderKind::spotify}) {
            if (provider == provider_kind_name(kind)) {
                entry.search_model->set_provider(kind);
                break;
            }
        }
    }
    // Volume and policy are set first, so the open starts with them.
    if (!url.empty()) session.open_url(url);

    // The queue belongs to the whole plug-in but is saved with every pane:
    // only the first pane restored into an empty queue brings it back, so a
    // second pane neither appends the items again nor shuffles them again.
    if (!queue_empty(queue)) return;
    // A missing repeat mode is read as 0.
    queue.set_repeat_mode(json_find_int(text, "repeat_mode", 0));
    bool first = true;
    for (const QueueItem& item : read_saved_queue(text)) {
        queue.append(item);
        // The first saved item, which write_saved_state puts first when an item was current, is
        // advanced to right after it is appended.
        if (first) queue.advance();
        first = false;
    }
    // Shuffle goes on once the items are in: they are shuffled afresh, and
    // turning shuffle off brings back the order they were saved in.
    if (json_find_bool(text, "shuffle", false)) queue.set_shuffle(true);
}

}  // namespace kelvane::plugin::rivulo
