/*
 * Implements bounded waits on the search and browse services. Each overload forwards to one of two
 * templates that poll through wait_until.
 */
#include "tests/rivulo/support/search_waits.h"

#include "tests/support/wait_until.h"

namespace rivulo_testkit {

using namespace kelvane::plugin::rivulo;
using kelvane::test_support::wait_until;

namespace {

template <typename Service, typename Completion>
std::vector<Completion> take_until(Service& service, size_t count) {
    std::vector<Completion> all;
    std::vector<Completion> batch;
    // Each poll takes the service's queued completions into batch and moves them onto all, keeping
    // the order taken. If wait_until gives up, the shorter list is returned as it stands.
    wait_until([&] {
        service.take_completions(batch);
        for (auto& completion : batch) all.push_back(std::move(completion));
        return all.size() >= count;
    });
    return all;
}

template <typename Service>
bool finished(const Service& service, uint64_t session_id, uint64_t generation) {
    // True once is_running reports that the job for this session and generation is no longer
    // running; false if the deadline passes first.
    return wait_until([&] { return !service.is_running(session_id, generation); });
}

}  // namespace

std::vector<SearchCompletion> take_at_least(SearchService& service, size_t count) {
    return take_until<SearchService, SearchCompletion>(service, count);
}

std::vector<BrowseCompletion> take_at_least(BrowseService& service, size_t count) {
    return take_until<BrowseService, BrowseCompletion>(service, count);
}

bool wait_until_finished(const SearchService& service, uint64_t session_id, uint64_t generation) {
    return finished(service, session_id, generation);
}

bool wait_until_finished(const BrowseService& service, uint64_t session_id, uint64_t generation) {
    return finished(service, session_id, generation);
}

}  // namespace rivulo_testkit
