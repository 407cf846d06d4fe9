/*
 * Each open either answers from the shared cache or advances the generation and starts a service
 * job keyed by it. on_listing and on_error apply only answers carrying the current generation.
 * go_back and set_provider advance it too, so answers already in flight are dropped.
 */
#include "rivulo/search/browse_model.h"

#include <utility>

#include "rivulo/search/browse_cache.h"
#include "rivulo/search/browse_service.h"

namespace kelvane::plugin::rivulo {

BrowseModel::BrowseModel(BrowseCache* browse_cache, uint64_t session) : cache(browse_cache), session_id(session) {}

void BrowseModel::show_container(const std::string& id, const std::string& title,
                                 const std::vector<BrowseItem>& entries) {
    // Only the first container opened saves the top level; opening one from inside another keeps
    // it, so go_back always returns to the top level.
    if (!showing_children) saved_root_items = items;
    parent_id = id;
    parent_title = title;
    items = entries;
    showing_children = true;
}

void BrowseModel::open_root(BrowseService* service) {
    if (service == nullptr) return;
    if (cache != nullptr) {
        const BrowseCacheEntry* entry = cache->find_root(provider);
        // is_stale is true for a null entry, so entry is dereferenced only when found.
        if (!cache->is_stale(entry, max_cache_age_seconds)) {
            items = entry->items;
            saved_root_items.clear();
            showing_children = false;
            selection = 0;
            loading = false;
            has_error = false;
            return;
        }
    }
    // Advanced before the start, so only this request's answer matches in on_listing.
    ++generation;
    loading = true;
    has_error = false;
    service->start_root(provider, session_id, generation);
}

void BrowseModel::open_children(BrowseService* service, const std::string& id) {
    if (service == nullptr) return;
    if (cache != nullptr) {
        const BrowseCacheEntry* entry = cache->find_children(provider, id);
        if (!cache->is_stale(entry, max_cache_age_seconds)) {
            show_container(id, entry->title, entry->items);
            selection = 0;
            loading = false;
            has_error = false;
            return;
        }
    }
    ++generation;
    loading = true;
    has_error = false;
    // Always an empty page token, so the first page.
    service->start_children(provider, id, std::string(), session_id, generation);
}

// A request still in flight was made for the view being left; its answer is
// dropped, so nothing is loading any more.
void BrowseModel::go_back() {
    if (!showing_children) return;
    ++generation;
    // A moved-from vector is valid but unspecified; clear makes it empty.
    items = std::move(saved_root_items);
    saved_root_items.clear();
    parent_id.clear();
    parent_title.clear();
    showing_children = false;
    selection = 0;
    loading = false;
    has_error = false;
}

void BrowseModel::on_listing(const BrowseListing& listing, uint64_t answer_generation) {
    // Also drops answers to requests made before a go_back or set_provider.
    if (answer_generation != generation) return;
    // This refresh keeps the selection and the shown title, and does not touch has_error.
    if (showing_children && !listing.parent_id.empty() && listing.parent_id == parent_id) {
        // The container shown, asked for again after its cache entry aged:
        // its first page once more, which replaces the entries.
        items = listing.items;
        loading = false;
        if (cache != nullptr) cache->store_children(provider, listing.parent_id, listing.parent_title, items);
        return;
    }
    if (cache != nullptr) {
        // An empty parent_id marks a top-level listing.
        if (listing.parent_id.empty()) {
            cache->store_root(provider, listing.items);
        } else {
            cache->store_children(provider, listing.parent_id, listing.parent_title, listing.items);
        }
    }
    if (!listing.parent_id.empty()) {
        // show_container saves the top level only if it is the list shown now.
        show_container(listing.parent_id, listing.parent_title, listing.items);
    } else {
        items = listing.items;
        saved_root_items.clear();
        showing_children = false;
    }
    selection = 0;
    loading = false;
    has_error = false;
}

void BrowseModel::on_error(const BrowseError& error, uint64_t answer_generation) {
    // The list shown stays as it was; only the flags and the error change.
    if (answer_generation != generation) return;
    loading = false;
    has_error = true;
    last_error = error;
}

void BrowseModel::set_provider(ProviderKind kind) {
    // The same kind leaves everything, including a request in flight, untouched.
    if (kind == provider) return;
    // on_listing stores under the provider current when the answer arrives.
    ++generation;
    provider = kind;
    items.clear();
    saved_root_items.clear();
    parent_id.clear();
    parent_title.clear();
    showing_children = false;
    selection = 0;
    loading = false;
    has_error = false;
}

}  // namespace kelvane::plugin::rivulo
