#pragma once
// A search provider whose searches wait at the gate named by their query (when
// it is given gates) and then answer with one result titled by the query. A
// search whose cancel flag is set while it waits, or when it returns, fails
// with "Search cancelled". Every call is recorded.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "rivulo/search/search_provider.h"
#include "tests/rivulo/support/gate.h"

namespace rivulo_testkit {

struct ProviderCall {
    kelvane::plugin::rivulo::SearchRequest request;
    std::string page_token;
    bool had_cancel_flag = false;
};

class ScriptedSearchProvider : public kelvane::plugin::rivulo::SearchProvider {
public:
    // `gates` may be null: searches then answer at once.
    ScriptedSearchProvider(kelvane::plugin::rivulo::ProviderKind kind, const char* name, Gates* gates = nullptr);

    kelvane::plugin::rivulo::ProviderKind kind() const override { return kind_; }
    const char* name() const override { return name_; }
    bool search(const kelvane::plugin::rivulo::SearchRequest& request, const std::string& page_token,
                const std::atomic<bool>* cancel, kelvane::plugin::rivulo::SearchPage& page,
                kelvane::plugin::rivulo::SearchError& error) override;

    // Runs inside every search, on the worker, before the gate.
    std::function<void()> during_search;

    std::vector<ProviderCall> calls() const;
    int cancelled_waits() const { return cancelled_waits_.load(); }
    int abandoned_waits() const { return abandoned_waits_.load(); }

private:
    kelvane::plugin::rivulo::ProviderKind kind_;
    const char* name_;
    Gates* gates_;
    mutable std::mutex mutex_;
    std::vector<ProviderCall> calls_;
    std::atomic<int> cancelled_waits_{0};
    std::atomic<int> abandoned_waits_{0};  // gave up after ten seconds: a broken test
};

}  // namespace rivulo_testkit
