#pragma once
// One entry of a library listing.

#include <cstdint>
#include <string>

#include "rivulo/model/search_result.h"

namespace kelvane::plugin::rivulo {

struct BrowseItem {
    ProviderKind kind = ProviderKind::spotify;
    std::string id;  // the service URI; for a container, what list_children is given
    std::string title;
    std::string subtitle;  // artist, or a short description such as a track count
    std::string artwork_url;
    bool is_container = false;  // opened rather than played
    bool is_live = false;
    int32_t duration_ms = 0;  // 0 for containers and when the service gives none
};

}  // namespace kelvane::plugin::rivulo
