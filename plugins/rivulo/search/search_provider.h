#pragma once
// A back-end that searches one content service. The search service owns each
// registered provider and calls search on its worker threads, possibly several
// at once on one object: a provider keeps no state that a search changes and
// calls no host operation.

#include <atomic>
#include <string>

#include "rivulo/model/search_result.h"
#include "rivulo/search/search_error.h"
#include "rivulo/search/search_page.h"
#include "rivulo/search/search_request.h"

namespace kelvane::plugin::rivulo {

class SearchProvider {
public:
    virtual ~SearchProvider() = default;

    // Constant for the object's life; the service picks a provider by it.
    virtual ProviderKind kind() const = 0;
    // The display name, a static text.
    virtual const char* name() const = 0;

    // Fills `page` and returns true (no results is still success), or fills
    // `error` and returns false; `page` is then ignored. `page_token` is empty
    // for the first page, else a next_page_token this provider made. `cancel`
    // may be null; a provider polls it where it can stop and then fails.
    // `page` and `error` arrive fresh (empty, has_more and retryable false).
    [[nodiscard]] virtual bool search(const SearchRequest& request, const std::string& page_token,
                                      const std::atomic<bool>* cancel, SearchPage& page, SearchError& error) = 0;

protected:
    SearchProvider() = default;
    SearchProvider(const SearchProvider&) = default;
    SearchProvider& operator=(const SearchProvider&) = default;
};

}  // namespace kelvane::plugin::rivulo
