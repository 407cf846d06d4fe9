// Search functions and the accessors of their result sets.
#include "dusklet/dusklet.h"
#include "dusklet/set_access.h"
#include "dusklet/text_out.h"

using namespace kelvane::dusklet;

extern "C" {

// Walks the catalogue items of the named kind in order and keeps those that contain every query
// word. It passes over the first `offset` matches and stops at `limit` entries. No match gives an
// empty set, not null. The caller frees the set with sp_search_result_free; any failure returns
// null with a message.
DUSKLET_API sp_search_result* sp_search(sp_bridge* handle, const char* query, const char* type, int32_t limit,
                                        int32_t offset, char* error, uint32_t error_capacity) {
    constexpr const char* op = "sp_search";
    return shielded(op, static_cast<sp_search_result*>(nullptr), [&]() -> sp_search_result* {
        ErrorOut err(op, error, error_capacity);
        BridgeCall call(op, handle);
        std::string reason;
        if (!open_listing(call, reason)) {
            err.set(reason);
            return nullptr;
        }
        if (query == nullptr || type == nullptr) {
            Registry::get().fault(op, query == nullptr ? "null query" : "null search type");
            err.set("invalid arguments");
            return nullptr;
        }
        // Both the limit and the offset are checked before a set is made; a negative offset is
        // recorded here as a fault.
        if (!limit_ok(op, limit) || offset < 0) {
            if (offset < 0) Registry::get().fault(op, "negative offset " + std::to_string(offset));
            err.set("invalid arguments");
            return nullptr;
        }
        // The type must equal one of the kind names exactly: "track" works, while "Track" or
        // "tracks" fails.
        auto kind = kind_from_name(type);
        if (!kind) {
            err.set(std::string("unsupported search type \"") + type + "\"");
            return nullptr;
        }
        std::vector<std::string> words = query_words(query);
        // A query of only whitespace gives no words and fails here, whereas sp_search_library
        // treats it as the whole library.
        if (words.empty()) {
            err.set("the search query is empty");
            return nullptr;
        }
        auto catalogue = Registry::get().catalogue();
        auto set = new_set(HandleKind::search_set, op, call.bridge());
        int32_t skipped = 0;
        for (const CatalogueItem* item : catalogue->items(*kind)) {
            // The limit test comes first, so once the set is full the loop ends without testing
            // further items.
            if (static_cast<int32_t>(set->entries.size()) >= limit) break;
            if (!matches_query(*item, words)) continue;
            // `skipped` counts matches, not items. With offset 2 the first two matches are passed
            // over (0 < 2, 1 < 2), and the third is kept as entry 0.
            if (skipped++ < offset) continue;
            set->entries.push_back(entry_of(*item));
        }
        return hand_out<sp_search_result>(std::move(set));
    });
}

// Works like sp_search but over the library list: it takes no type or offset and accepts an empty
// query. It returns a set to free with sp_search_result_free, or null with a message.
DUSKLET_API sp_search_result* sp_search_library(sp_bridge* handle, const char* query, int32_t limit, char* error,
                                                uint32_t error_capacity) {
    constexpr const char* op = "sp_search_library";
    return shielded(op, static_cast<sp_search_result*>(nullptr), [&]() -> sp_search_result* {
        ErrorOut err(op, error, error_capacity);
        BridgeCall call(op, handle);
        std::string reason;
        if (!open_listing(call, reason)) {
            err.set(reason);
            return nullptr;
        }
        if (query == nullptr) {
            Registry::get().fault(op, "null query");
            err.set("invalid arguments");
            return nullptr;
        }
        if (!limit_ok(op, limit)) {
            err.set("invalid arguments");
            return nullptr;
        }
        // No words: the whole library.
        std::vector<std::string> words = query_words(query);
        auto catalogue = Registry::get().catalogue();
        auto set = new_set(HandleKind::search_set, op, call.bridge());
        // The library may hold items of any kind, so one result set can mix tracks, albums,
        // artists and playlists. With no words, matches_query accepts every item, up to `limit`.
        for (const CatalogueItem* item : catalogue->library()) {
            if (static_cast<int32_t>(set->entries.size()) >= limit) break;
            if (matches_query(*item, words)) set->entries.push_back(entry_of(*item));
        }
        return hand_out<sp_search_result>(std::move(set));
    });
}

// Each accessor passes the search-set kind along with the handle, so the shared helpers look the
// handle up as a search set.
DUSKLET_API int32_t sp_search_result_count(const sp_search_result* set) {
    return set_count("sp_search_result_count", set, HandleKind::search_set);
}

DUSKLET_API const char* sp_search_result_kind(const sp_search_result* set, int32_t index) {
    // The member pointer picks which field of the entry at `index` is returned; the text accessors
    // below differ only in that field.
    return entry_text("sp_search_result_kind", set, HandleKind::search_set, index, &ResultEntry::kind);
}

DUSKLET_API const char* sp_search_result_uri(const sp_search_result* set, int32_t index) {
    return entry_text("sp_search_result_uri", set, HandleKind::search_set, index, &ResultEntry::uri);
}

DUSKLET_API const char* sp_search_result_name(const sp_search_result* set, int32_t index) {
    return entry_text("sp_search_result_name", set, HandleKind::search_set, index, &ResultEntry::name);
}

DUSKLET_API const char* sp_search_result_artist(const sp_search_result* set, int32_t index) {
    return entry_text("sp_search_result_artist", set, HandleKind::search_set, index, &ResultEntry::artist);
}

DUSKLET_API const char* sp_search_result_album(const sp_search_result* set, int32_t index) {
    return entry_text("sp_search_result_album", set, HandleKind::search_set, index, &ResultEntry::album);
}

DUSKLET_API const char* sp_search_result_art_url(const sp_search_result* set, int32_t index) {
    return entry_text("sp_search_result_art_url", set, HandleKind::search_set, index, &ResultEntry::art_url);
}

DUSKLET_API int32_t sp_search_result_duration_ms(const sp_search_result* set, int32_t index) {
    // Reads the duration through the numeric helper rather than the text one.
    return entry_number("sp_search_result_duration_ms", set, HandleKind::search_set, index, &ResultEntry::duration_ms);
}

DUSKLET_API void sp_search_result_free(sp_search_result* set) {
    free_set("sp_search_result_free", set, HandleKind::search_set);
}

}  // extern "C"
