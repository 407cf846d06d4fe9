/*
 * Keeps one host image per artwork address, made lazily by image(), which checks the map first,
 * then the artwork cache, and asks the loader only while the cache has nothing. prepare() runs
 * image() over the library, browse, search and queue rows before they are built, so covers that
 * have loaded become images in that pass. drop_unshown() and destroy_all() give the images back to
 * the host.
 */
#include "rivulo/panel/row_images.h"

#include <unordered_set>

#include "rivulo/artwork/artwork_cache.h"
#include "rivulo/artwork/artwork_loader.h"
#include "rivulo/panel/player_view.h"
#include "rivulo/playback/play_queue.h"
#include "rivulo/search/browse_model.h"
#include "rivulo/search/search_model.h"

namespace kelvane::plugin::rivulo {

uint32_t RowImages::image(const std::string& url) {
    // Without a host that makes images, nothing is remembered, so the address is tried again on a
    // later call.
    if (url.empty() || host_.raw() == nullptr || !host_.offers(&KelvaneHostTable::create_image)) return 0;
    auto known = images_.find(url);
    // A remembered 0 is a failure and is returned here without asking the cache again.
    if (known != images_.end()) return known->second;
    if (cache_ == nullptr) return 0;
    switch (cache_->state_of(url)) {
        case ArtworkState::absent:
            // The address is marked pending only when the loader took the request, so a refused
            // request is retried on the next call.
            if (loader_ != nullptr && loader_->request(url)) cache_->mark_pending(url);
            return 0;
        case ArtworkState::failed:
            images_[url] = 0;
            return 0;
        case ArtworkState::loaded: {
            const ArtworkImage* cover = cache_->find_image(url);
            // A loaded state with no image puts nothing in the map, so the next call checks the
            // cache again.
            if (cover == nullptr) return 0;
            const uint32_t id = host_.create_image(cover->pixels.data(), cover->width, cover->height);
            images_[url] = id;
            return id;
        }
        case ArtworkState::pending:
            return 0;
    }
    return 0;
}

void RowImages::prepare(const BrowseModel& browse, const SearchModel* search, const PlayQueue* queue) {
    for (const BrowseItem& item : library_items(browse)) image(item.artwork_url);
    for (const BrowseItem& item : browse.items) image(item.artwork_url);
    if (search != nullptr) {
        for (const SearchResult& r : search->results) image(r.artwork_url);
    }
    if (queue != nullptr) {
        for (const QueueItem& item : queue->upcoming()) image(item.artwork_url);
    }
}

void RowImages::drop_unshown(const std::vector<std::string>& shown_urls) {
    if (!host_.offers(&KelvaneHostTable::destroy_image)) return;
    const std::unordered_set<std::string> shown(shown_urls.begin(), shown_urls.end());
    for (auto it = images_.begin(); it != images_.end();) {
        // A failure (0) stays remembered so the address is not tried again.
        if (it->second != 0 && shown.count(it->first) == 0) {
            host_.destroy_image(it->second);
            it = images_.erase(it);
        } else {
            ++it;
        }
    }
}

void RowImages::destroy_all() {
    if (!host_.offers(&KelvaneHostTable::destroy_image)) return;
    for (const auto& [url, id] : images_) {
        if (id != 0) host_.destroy_image(id);
    }
    images_.clear();
}

}  // namespace kelvane::plugin::rivulo
