#pragma once
// Bounded waits on a search or browse service from the test's (host) thread.
// Each gives up after the generous test deadline, so a broken test fails
// instead of hanging.

#include <cstdint>
#include <vector>

#include "rivulo/search/browse_service.h"
#include "rivulo/search/search_service.h"

namespace rivulo_testkit {

// Takes completions until at least `count` have come, in the order taken.
std::vector<kelvane::plugin::rivulo::SearchCompletion> take_at_least(kelvane::plugin::rivulo::SearchService& service,
                                                                     size_t count);

// Waits until that job has finished. A worker queues its completion before it
// marks its job finished, so a completion already taken does not mean that the
// job no longer runs: a test that needs both waits for this as well.
bool wait_until_finished(const kelvane::plugin::rivulo::SearchService& service, uint64_t session_id,
                         uint64_t generation);
bool wait_until_finished(const kelvane::plugin::rivulo::BrowseService& service, uint64_t session_id,
                         uint64_t generation);

std::vector<kelvane::plugin::rivulo::BrowseCompletion> take_at_least(kelvane::plugin::rivulo::BrowseService& service,
                                                                     size_t count);

}  // namespace rivulo_testkit
