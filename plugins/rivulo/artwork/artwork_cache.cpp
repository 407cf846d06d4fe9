/*
 * Every write goes through touch, which creates a missing entry and gives it the next counter
 * value as its stamp; a find_image hit stamps the entry the same way. evict then removes the
 * smallest stamps. Only store calls evict, so marking addresses pending or failed can leave the
 * map above max_entries until the next store.
 */
#include "rivulo/artwork/artwork_cache.h"

#include <utility>

namespace kelvane::plugin::rivulo {

ArtworkEntry& ArtworkCache::touch(const std::string& url) {
    // operator[] inserts a default absent entry for an unknown address, so touch always returns an
    // entry.
    ArtworkEntry& entry = entries_[url];
    entry.last_use = ++use_counter_;
    return entry;
}

void ArtworkCache::store(const std::string& url, ArtworkImage&& image) {
    ArtworkEntry& entry = touch(url);
    entry.state = ArtworkState::loaded;
    entry.image.pixels = std::move(image.pixels);
    entry.image.width = image.width;
    entry.image.height = image.height;
    evict();
}

void ArtworkCache::mark_failed(const std::string& url) {
    touch(url).state = ArtworkState::failed;
}

void ArtworkCache::mark_pending(const std::string& url) {
    touch(url).state = ArtworkState::pending;
}

ArtworkState ArtworkCache::state_of(const std::string& url) const {
    const auto it = entries_.find(url);
    return it == entries_.end() ? ArtworkState::absent : it->second.state;
}

const ArtworkImage* ArtworkCache::find_image(const std::string& url) {
    const auto it = entries_.find(url);
    if (it == entries_.end() || it->second.state != ArtworkState::loaded) return nullptr;
    it->second.last_use = ++use_counter_;
    return &it->second.image;
}

// The entry just stored has the newest stamp and is never chosen.
void ArtworkCache::evict() {
    // Each pass scans the whole map for the smallest stamp, so every removal costs a full scan.
    while (entries_.size() > max_entries) {
        auto oldest = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (oldest == entries_.end() || it->second.last_use < oldest->second.last_use) oldest = it;
        }
        if (oldest == entries_.end()) return;
        entries_.erase(oldest);
    }
}

}  // namespace kelvane::plugin::rivulo
