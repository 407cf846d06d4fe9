#pragma once
#include "dusklet/catalogue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::dusklet {

// What a handle names: a bridge or one of the three kinds of result set.
enum class HandleKind : uint8_t { bridge = 1, search_set = 2, playlist_set = 3, track_set = 4 };

const char* handle_kind_name(HandleKind kind);

struct ResultEntry {
    std::optional<std::string> kind;
    std::optional<std::string> uri;
    std::optional<std::string> name;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> art_url;
    int32_t duration_ms = 0;
    int32_t track_count = 0;
};

// A result set handed to the caller. Immutable once handed out, so accessors
// on several threads read it without a lock; its strings live as long as it.
struct ResultSet {
    HandleKind kind = HandleKind::search_set;
    std::string origin;      // the function that made it
    uint64_t bridge_id = 0;  // the bridge it came from
    std::vector<ResultEntry> entries;
    int32_t total = 0;                // track sets: entries of the whole collection
    std::optional<std::string> name;  // track sets: the collection's name
};

ResultEntry entry_of(const CatalogueItem& item);

// The string an accessor returns: null for a missing text.
inline const char* text_of(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

}  // namespace kelvane::dusklet
