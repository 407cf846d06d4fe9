#pragma once
// A back-end that lists a content service's library, owned by the browse
// service and called on its worker threads, possibly several at once.

#include <atomic>
#include <string>
#include <vector>

#include "rivulo/model/search_result.h"
#include "rivulo/search/browse_error.h"
#include "rivulo/search/browse_item.h"
#include "rivulo/search/browse_listing.h"

namespace kelvane::plugin::rivulo {

class BrowseProvider {
public:
    virtual ~BrowseProvider() = default;

    virtual ProviderKind kind() const = 0;
    virtual const char* name() const = 0;
    // Whether the back-end can answer now; the services never consult it.
    virtual bool is_available() const = 0;

    // The top-level entries. `cancel` may be null; `items` and `error` arrive
    // empty. True on success; false with `error` filled.
    [[nodiscard]] virtual bool list_root(const std::atomic<bool>* cancel, std::vector<BrowseItem>& items,
                                         BrowseError& error) = 0;

    // The entries of the container `parent_id`; the listing's parent_id is set
    // to the requested id.
    [[nodiscard]] virtual bool list_children(const std::string& parent_id, const std::string& page_token,
                                             const std::atomic<bool>* cancel, BrowseListing& listing,
                                             BrowseError& error) = 0;

protected:
    BrowseProvider() = default;
    BrowseProvider(const BrowseProvider&) = default;
    BrowseProvider& operator=(const BrowseProvider&) = default;
};

}  // namespace kelvane::plugin::rivulo
