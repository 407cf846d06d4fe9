#pragma once
// The answer of one browse job. Session and generation stand in the opposite
// order from a search completion.

#include <cstdint>

#include "rivulo/search/browse_error.h"
#include "rivulo/search/browse_listing.h"

namespace kelvane::plugin::rivulo {

struct BrowseCompletion {
    uint64_t session_id = 0;
    uint64_t generation = 0;
    bool failed = false;
    BrowseListing listing;  // meaningful unless failed
    BrowseError error;      // meaningful when failed
};

}  // namespace kelvane::plugin::rivulo
