#pragma once
// One provider search run to its end on the test's thread, with what it filled.

#include <atomic>
#include <string>
#include <vector>

#include "rivulo/search/search_provider.h"

namespace rivulo_testkit {

struct SearchOutcome {
    bool ok = false;
    kelvane::plugin::rivulo::SearchPage page;
    kelvane::plugin::rivulo::SearchError error;

    std::vector<std::string> ids() const;
};

SearchOutcome run_search(kelvane::plugin::rivulo::SearchProvider& provider,
                         const kelvane::plugin::rivulo::SearchRequest& request, const std::string& page_token = "",
                         const std::atomic<bool>* cancel = nullptr);

}  // namespace rivulo_testkit
