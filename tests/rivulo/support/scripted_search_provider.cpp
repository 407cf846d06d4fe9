/*
 * Implements a scripted search provider. Each search is appended to the shared ProviderRecord and
 * runs the during_search hook. It then waits at the gate named by its query, and finally either
 * fails when its cancel flag is set or returns one playable result.
 */
#include "tests/rivulo/support/scripted_search_provider.h"

#include "tests/support/wait_until.h"

namespace rivulo_testkit {

using namespace kelvane::plugin::rivulo;

std::vector<ProviderCall> ProviderRecord::calls() const {
    std::lock_guard lock(mutex);
    return recorded;
}

size_t ProviderRecord::call_count() const {
    std::lock_guard lock(mutex);
    return recorded.size();
}

bool ProviderRecord::wait_for_calls(size_t count) const {
    return kelvane::test_support::wait_until([&] { return call_count() >= count; });
}

ScriptedSearchProvider::ScriptedSearchProvider(ProviderKind kind, const char* name, Gates* gates,
                                               std::shared_ptr<ProviderRecord> record)
    : kind_(kind), name_(name), gates_(gates), record_(std::move(record)) {}

bool ScriptedSearchProvider::search(const SearchRequest& request, const std::string& page_token,
                                    const std::atomic<bool>* cancel, SearchPage& page, SearchError& error) {
    {
        std::lock_guard lock(record_->mutex);
        record_->recorded.push_back(ProviderCall{request, page_token, cancel != nullptr});
    }
    // Runs after the call is recorded, so a hook that reads the record sees this call.
    if (during_search) during_search();
    if (gates_ != nullptr) {
        // Every outcome is only counted: whether the gate opened, was cancelled or gave up, the
        // cancel flag alone decides the answer.
        switch (gates_->wait(request.query, cancel)) {
            case GateOutcome::opened:
                break;
            case GateOutcome::cancelled:
                ++record_->cancelled_waits;
                break;
            case GateOutcome::gave_up:
                ++record_->abandoned_waits;
                break;
        }
    }
    if (cancel != nullptr && cancel->load()) {
        error.provider = name_;
        error.message = "Search cancelled";
        return false;
    }
    SearchResult result;
    result.kind = kind_;
    // The id joins provider name and query: name "yt" and query "cats" give "yt:cats". page_token
    // has no effect on the result.
    result.id = std::string(name_) + ":" + request.query;
    result.title = request.query;
    result.playable = true;
    page.results.push_back(result);
    return true;
}

}  // namespace rivulo_testkit
