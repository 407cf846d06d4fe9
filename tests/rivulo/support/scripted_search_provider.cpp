#include "tests/rivulo/support/scripted_search_provider.h"

namespace rivulo_testkit {

using namespace kelvane::plugin::rivulo;

ScriptedSearchProvider::ScriptedSearchProvider(ProviderKind kind, const char* name, Gates* gates)
    : kind_(kind), name_(name), gates_(gates) {}

bool ScriptedSearchProvider::search(const SearchRequest& request, const std::string& page_token,
                                    const std::atomic<bool>* cancel, SearchPage& page, SearchError& error) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(ProviderCall{request, page_token, cancel != nullptr});
    }
    if (during_search) during_search();
    if (gates_ != nullptr) {
        switch (gates_->wait(request.query, cancel)) {
            case GateOutcome::opened: break;
            case GateOutcome::cancelled: ++cancelled_waits_; break;
            case GateOutcome::gave_up: ++abandoned_waits_; break;
        }
    }
    if (cancel != nullptr && cancel->load()) {
        error.provider = name_;
        error.message = "Search cancelled";
        return false;
    }
    SearchResult result;
    result.kind = kind_;
    result.id = std::string(name_) + ":" + request.query;
    result.title = request.query;
    result.playable = true;
    page.results.push_back(result);
    return true;
}

std::vector<ProviderCall> ScriptedSearchProvider::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

}  // namespace rivulo_testkit
