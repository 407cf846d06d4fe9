#pragma once
// The plug-in-wide memory of library listings already received, keyed by
// provider and container, which every panel's browse model consults before
// asking the browse service again and fills with every listing it receives.
// Entries are replaced, never removed; the cache has no size limit and lives
// as long as the plug-in. Host thread only; no lock.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rivulo/model/search_result.h"
#include "rivulo/search/browse_item.h"

namespace kelvane::plugin::rivulo {

// A monotonic clock reading; tests give the cache one they move by hand.
using MonotonicNow = std::function<std::chrono::steady_clock::time_point()>;

struct BrowseCacheEntry {
    std::vector<BrowseItem> items;  // the cache's own copy
    std::string title;              // the container's display name; empty for a top level
    std::chrono::steady_clock::time_point stored_at;
};

// The decimal kind, ":" and the container id: kind 3 and "x" give "3:x".
std::string browse_cache_key(ProviderKind kind, std::string_view parent_id);

class BrowseCache {
public:
    // An empty `now` reads std::chrono::steady_clock.
    explicit BrowseCache(MonotonicNow now = {});

    // The entry, or null. It stays valid while the cache exists; a later
    // store of the same key replaces its contents.
    const BrowseCacheEntry* find_root(ProviderKind kind) const;
    const BrowseCacheEntry* find_children(ProviderKind kind, std::string_view parent_id) const;

    void store_root(ProviderKind kind, const std::vector<BrowseItem>& items);
    void store_children(ProviderKind kind, std::string_view parent_id, std::string_view parent_title,
                        const std::vector<BrowseItem>& items);

    // True for a null entry and for one strictly older than `max_age_seconds`;
    // an entry exactly that old is still fresh.
    bool is_stale(const BrowseCacheEntry* entry, double max_age_seconds) const;

private:
    MonotonicNow now_;
    std::unordered_map<ProviderKind, BrowseCacheEntry> roots_;
    std::unordered_map<std::string, BrowseCacheEntry> children_;
};

}  // namespace kelvane::plugin::rivulo
