#pragma once
// One page of hits. No results with has_more false is a successful empty answer.

#include <string>
#include <vector>

#include "rivulo/model/search_result.h"

namespace kelvane::plugin::rivulo {

struct SearchPage {
    std::vector<SearchResult> results;  // in the order the back-end gave them
    std::string next_page_token;        // opaque; empty when there is no further page
    bool has_more = false;
};

}  // namespace kelvane::plugin::rivulo
