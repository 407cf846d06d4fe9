/*
 * Turns a SavedPane into the flat JSON text the host keeps per pane, and reads that text back.
 * Writing goes through StateJsonWriter, with the queue built separately as an array of item
 * objects and added last. Reading takes the scalar keys by text search and the queue by parsing.
 * If the whole text does not parse, the queue comes from a bracket-counted slice instead. Each
 * queue element is rebuilt by item_from_json, which keeps a default for any field it cannot take.
 */
#include "rivulo/plugin/saved_pane.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "plugin_support/json_key_search.h"
#include "plugin_support/json_members.h"
#include "plugin_support/state_json.h"
#include "rivulo/model/display_text.h"

namespace kelvane::plugin::rivulo {
namespace {

using nlohmann::json;

QueueItem item_from_json(const json& object) {
    QueueItem item;
    // A provider number outside 0 to spotify's value leaves item.kind at its default, so no
    // unknown enum value is ever cast in; -1, for example, keeps the default.
    const int64_t provider = json_members::integer_member<int64_t>(object, "provider").value_or(0);
    if (provider >= 0 && provider <= static_cast<int64_t>(ProviderKind::spotify)) {
        item.kind = static_cast<ProviderKind>(provider);
    }
    item.uri = json_members::string_or(object, "uri", "");
    item.title = json_members::string_or(object, "title", "");
    item.subtitle = json_members::string_or(object, "subtitle", "");
    cut_display_text(item.title);
    cut_display_text(item.subtitle);
    // Read as 64 bits so that a value outside the int32 range keeps the default instead of being
    // truncated by the cast; 3000000000 keeps the default duration.
    const int64_t duration = json_members::integer_member<int64_t>(object, "duration_ms").value_or(0);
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
    for (const char* p = start; *p != '\0'; ++p) {
        if (*p == '[') {
            ++depth;
        } else if (*p == ']') {
            // A ']' at depth 1 closes the opening '['. For "[[a],b]" the depth goes 1, 2, then
            // back to 1 at the first ']', and the second ']' returns all seven characters.
            if (depth == 1) return std::string(start, static_cast<size_t>(p - start + 1));
            --depth;
        }
    }
    // The lone '[' then fails to parse as an array, so saved_queue_array gives none.
    return std::string(start, 1);
}

[[nodiscard]] std::optional<json> saved_queue_array(const char* text) {
    json whole = json_members::parse_text(text);
    // When the whole text parses, its own "queue" member decides: if no queue array is found, none
    // is returned and the slice is never tried.
    if (!whole.is_discarded()) {
        const json* queue = json_members::array_member(whole, "queue");
        if (queue == nullptr) return std::nullopt;
        return *queue;
    }
    const std::string slice = bracket_slice(text);
    if (slice.empty()) return std::nullopt;
    json array = json_members::parse_text(slice);
    if (array.is_discarded() || !array.is_array()) return std::nullopt;
    return array;
}

}  // namespace

// The caller keeps `first` across calls so that successive items are joined by commas; the caller
// also supplies the surrounding brackets.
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

std::string write_saved_pane(const SavedPane& pane) {
    StateJsonWriter w;
    w.add_string("url", pane.url);
    w.add_float("volume", pane.volume);
    w.add_string("quality", quality_policy_name(pane.quality));
    // Left out when empty, so reading it back yields the same empty default.
    if (!pane.search_provider.empty()) w.add_string("search_provider", pane.search_provider);
    w.add_int("repeat_mode", pane.repeat_mode);
    w.add_bool("shuffle", pane.shuffle);

    std::string items = "[";
    bool first = true;
    for (const QueueItem& item : pane.queue) write_queue_item_json(first, items, item);
    items += ']';
    return w.add_json("queue", items).finish();  // "queue" goes last
}

std::vector<QueueItem> read_saved_queue(const char* text) {
    std::vector<QueueItem> items;
    // A null text gives an empty queue rather than a parse attempt.
    if (text == nullptr) return items;
    std::optional<json> array = saved_queue_array(text);
    if (!array) return items;
    for (const json& element : *array) {
        if (element.is_object()) items.push_back(item_from_json(element));
    }
    return items;
}

SavedPane read_saved_pane(const char* text) {
    SavedPane pane;
    if (text == nullptr) return pane;
    // The scalar keys are found by text search, not by parsing, so they still come back from a
    // text that is cut or does not parse as JSON.
    pane.url = json_find_string(text, "url", "");
    // A hand-edited or damaged text may hold nan or a number out of range:
    // the volume goes on to the host's audio stream and into the panel's
    // percentage, so only 0..1 is taken, and nan is the default.
    const float volume = json_find_float(text, "volume", 1.0f);
    pane.volume = std::isnan(volume) ? 1.0f : std::clamp(volume, 0.0f, 1.0f);
    // A missing quality key reads as "auto", which parse_quality_policy turns into the policy.
    pane.quality = parse_quality_policy(json_find_string(text, "quality", "auto"));
    pane.search_provider = json_find_string(text, "search_provider", "");
    pane.repeat_mode = json_find_int(text, "repeat_mode", 0);
    pane.shuffle = json_find_bool(text, "shuffle", false);
    pane.queue = read_saved_queue(text);
    return pane;
}

}  // namespace kelvane::plugin::rivulo
