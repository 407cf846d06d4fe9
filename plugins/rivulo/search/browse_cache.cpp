/*
 * Keeps listings in two maps, top levels by provider kind and containers by a string key from kind
 * and container id, stamping each store with the injected clock; finds hand out pointers into the
 * maps, and is_stale turns an entry's age into seconds against the caller's limit.
 */
#include "rivulo/search/browse_cache.h"

#include <utility>

namespace kelvane::plugin::rivulo {

std::string browse_cache_key(ProviderKind kind, std::string_view parent_id) {
    // The ':' keeps keys apart: kind 1 with "2x" gives "1:2x", kind 12 with "x" gives "12:x".
    std::string key = std::to_string(static_cast<unsigned>(kind));
    key += ':';
    key += parent_id;
    return key;
}

BrowseCache::BrowseCache(MonotonicNow now)
    : now_(now ? std::move(now) : MonotonicNow([] { return std::chrono::steady_clock::now(); })) {}

const BrowseCacheEntry* BrowseCache::find_root(ProviderKind kind) const {
    const auto it = roots_.find(kind);
    return it == roots_.end() ? nullptr : &it->second;
}

const BrowseCacheEntry* BrowseCache::find_children(ProviderKind kind, std::string_view parent_id) const {
    const auto it = children_.find(browse_cache_key(kind, parent_id));
    return it == children_.end() ? nullptr : &it->second;
}

void BrowseCache::store_root(ProviderKind kind, const std::vector<BrowseItem>& items) {
    // operator[] makes the entry on the first store and reuses it after, so pointers from
    // find_root keep pointing at it.
    BrowseCacheEntry& entry = roots_[kind];
    entry.items = items;
    entry.title.clear();
    entry.stored_at = now_();
}

void BrowseCache::store_children(ProviderKind kind, std::string_view parent_id, std::string_view parent_title,
                                 const std::vector<BrowseItem>& items) {
    BrowseCacheEntry& entry = children_[browse_cache_key(kind, parent_id)];
    entry.items = items;
    entry.title = parent_title;
    entry.stored_at = now_();
}

bool BrowseCache::is_stale(const BrowseCacheEntry* entry, double max_age_seconds) const {
    if (entry == nullptr) return true;
    // Stored 300.5 s ago with a limit of 300 gives 300.5 > 300, stale.
    const auto age_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now_() - entry->stored_at).count();
    return static_cast<double>(age_ns) / 1e9 > max_age_seconds;
}

}  // namespace kelvane::plugin::rivulo
