#include "tests/rivulo/support/search_waits.h"

#include <chrono>
#include <thread>

namespace rivulo_testkit {

using namespace kelvane::plugin::rivulo;

namespace {

template <typename Service, typename Completion>
std::vector<Completion> take_until(Service& service, size_t count) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<Completion> all;
    std::vector<Completion> batch;
    for (;;) {
        service.take_completions(batch);
        for (auto& completion : batch) all.push_back(std::move(completion));
        if (all.size() >= count || std::chrono::steady_clock::now() >= give_up) return all;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

std::vector<SearchCompletion> take_at_least(SearchService& service, size_t count) {
    return take_until<SearchService, SearchCompletion>(service, count);
}

std::vector<BrowseCompletion> take_at_least(BrowseService& service, size_t count) {
    return take_until<BrowseService, BrowseCompletion>(service, count);
}

bool wait_until_finished(const SearchService& service, uint64_t session_id, uint64_t generation) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (service.is_running(session_id, generation)) {
        if (std::chrono::steady_clock::now() >= give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace rivulo_testkit
