#pragma once
// The library view of one player panel: the provider browsed, the list shown
// (the provider's top level or one container's entries), the top level kept
// while a container is open, the selection, and the loading and error flags
// that the panel draws. It answers from the shared cache while a listing is
// younger than 300 seconds and otherwise asks the browse service; only the
// answer to its latest request is applied. Host thread only; no lock.
//
// The generation also advances when the view moves away from what a request
// was for (go_back, set_provider), so a listing still in flight can no longer
// reopen a container that was left or be shown and cached under another
// provider. Every request asks for a container's first page, so a listing for
// the container already shown replaces its entries.

#include <cstdint>
#include <string>
#include <vector>

#include "rivulo/model/search_result.h"
#include "rivulo/search/browse_error.h"
#include "rivulo/search/browse_item.h"
#include "rivulo/search/browse_listing.h"

namespace kelvane::plugin::rivulo {

class BrowseCache;
class BrowseService;

class BrowseModel {
public:
    static constexpr double max_cache_age_seconds = 300.0;

    BrowseModel() = default;
    // `cache` may be null: nothing is then cached or looked up.
    BrowseModel(BrowseCache* browse_cache, uint64_t session);

    // A null service does nothing.
    void open_root(BrowseService* service);
    void open_children(BrowseService* service, const std::string& id);
    void go_back();
    void on_listing(const BrowseListing& listing, uint64_t answer_generation);
    void on_error(const BrowseError& error, uint64_t answer_generation);
    void set_provider(ProviderKind kind);

    BrowseCache* cache = nullptr;  // not owned
    uint64_t session_id = 0;
    uint64_t generation = 0;
    ProviderKind provider = ProviderKind::spotify;
    bool showing_children = false;
    std::vector<BrowseItem> items;
    std::vector<BrowseItem> saved_root_items;
    std::string parent_id;
    std::string parent_title;
    int32_t selection = 0;  // the panel writes it, clamped into the list
    bool loading = false;
    bool has_error = false;
    BrowseError last_error;

private:
    void show_container(const std::string& id, const std::string& title, const std::vector<BrowseItem>& entries);
};

}  // namespace kelvane::plugin::rivulo
