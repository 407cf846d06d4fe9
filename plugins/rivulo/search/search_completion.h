#pragma once
// The answer of one search job, queued by its worker for the host thread.

#include <cstdint>

#include "rivulo/search/search_error.h"
#include "rivulo/search/search_page.h"

namespace kelvane::plugin::rivulo {

struct SearchCompletion {
    uint64_t generation = 0;  // the requesting model's generation at the start
    uint64_t session_id = 0;
    bool failed = false;
    SearchPage page;    // meaningful unless failed
    SearchError error;  // meaningful when failed
};

}  // namespace kelvane::plugin::rivulo
