#pragma once
// One answer of a browse request: a root listing has an empty parent.

#include <string>
#include <vector>

#include "rivulo/search/browse_item.h"

namespace kelvane::plugin::rivulo {

struct BrowseListing {
    std::vector<BrowseItem> items;
    std::string parent_id;
    std::string parent_title;
    bool has_more = false;
    std::string next_page_token;
};

}  // namespace kelvane::plugin::rivulo
