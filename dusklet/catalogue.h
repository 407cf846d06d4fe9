#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelvane::dusklet {

enum class ItemKind : uint8_t { track, album, artist, playlist };
constexpr size_t kItemKindCount = 4;

const char* kind_name(ItemKind kind);
std::optional<ItemKind> kind_from_name(std::string_view name);

// One entry of the service. A missing text stays missing all the way to the
// caller, who then reads a null string.
struct CatalogueItem {
    ItemKind kind = ItemKind::track;
    std::string uri;
    std::optional<std::string> name;
    std::optional<std::string> artist;  // a playlist's owner
    std::optional<std::string> album;
    std::optional<std::string> art_url;
    int32_t duration_ms = 0;
    std::vector<const CatalogueItem*> tracks;  // albums and playlists
};

// What the service offers and what the user saved; immutable once parsed, so
// every thread reads it without a lock.
class Catalogue {
public:
    Catalogue() = default;
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // Null with a message naming the offending place when `json` is not a catalogue.
    static std::shared_ptr<const Catalogue> parse(std::string_view json, std::string& error);
    static std::shared_ptr<const Catalogue> empty();

    const CatalogueItem* find(std::string_view uri) const;
    const std::vector<const CatalogueItem*>& items(ItemKind kind) const { return by_kind_[static_cast<size_t>(kind)]; }
    const std::vector<const CatalogueItem*>& liked() const { return liked_; }
    const std::vector<const CatalogueItem*>& library() const { return library_; }

private:
    std::deque<CatalogueItem> storage_;  // a deque keeps addresses stable while it grows
    std::unordered_map<std::string_view, const CatalogueItem*> by_uri_;
    std::array<std::vector<const CatalogueItem*>, kItemKindCount> by_kind_;
    std::vector<const CatalogueItem*> liked_;
    std::vector<const CatalogueItem*> library_;
};

// A query matches when each of its words is found, ignoring ASCII case, in the
// item's name, artist or album. No words match everything.
std::vector<std::string> query_words(std::string_view query);
bool matches_query(const CatalogueItem& item, const std::vector<std::string>& words);

}  // namespace kelvane::dusklet
