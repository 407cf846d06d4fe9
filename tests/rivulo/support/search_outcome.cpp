/*
 * Runs one search to its end on the caller's thread and keeps its return value with the page and
 * error it filled. ids() lists result ids in page order.
 */
#include "tests/rivulo/support/search_outcome.h"

namespace rivulo_testkit {

using namespace kelvane::plugin::rivulo;

std::vector<std::string> SearchOutcome::ids() const {
    std::vector<std::string> ids;
    for (const auto& result : page.results) ids.push_back(result.id);
    return ids;
}

SearchOutcome run_search(SearchProvider& provider, const SearchRequest& request, const std::string& page_token,
                         const std::atomic<bool>* cancel) {
    SearchOutcome outcome;
    // page and error start default-built, so fields the provider leaves alone stay at their
    // defaults.
    outcome.ok = provider.search(request, page_token, cancel, outcome.page, outcome.error);
    return outcome;
}

}  // namespace rivulo_testkit
