#pragma once
// A search provider whose searches wait at the gate named by their query (when
// it is given gates) and then answer with one result titled by the query. A
// search whose cancel flag is set while it waits, or when it returns, fails
// with "Search cancelled". Every call is recorded.

#include <atomic>
#include <functional>
#include <memory>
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

// What a provider saw, kept apart from it so that a test can read it after the
// service (and with it the provider) is gone.
struct ProviderRecord {
    std::vector<ProviderCall> calls() const;
    size_t call_count() const;
    // Waits until at least `count` searches have entered; false once the wait gives up.
    bool wait_for_calls(size_t count) const;

    std::atomic<int> cancelled_waits{0};
    std::atomic<int> abandoned_waits{0};  // gave up after ten seconds: a broken test

    mutable std::mutex mutex;
    std::vector<ProviderCall> recorded;
};

class ScriptedSearchProvider : public kelvane::plugin::rivulo::SearchProvider {
public:
    // `gates` may be null: searches then answer at once.
    ScriptedSearchProvider(kelvane::plugin::rivulo::ProviderKind kind, const char* name, Gates* gates = nullptr,
                           std::shared_ptr<ProviderRecord> record = std::make_shared<ProviderRecord>());

    kelvane::plugin::rivulo::ProviderKind kind() const override { return kind_; }
    const char* name() const override { return name_; }
    bool search(const kelvane::plugin::rivulo::SearchRequest& request, const std::string& page_token,
                const std::atomic<bool>* cancel, kelvane::plugin::rivulo::SearchPage& page,
                kelvane::plugin::rivulo::SearchError& error) override;

    // Runs inside every search, on the worker, before the gate.
    std::function<void()> during_search;

    const std::shared_ptr<ProviderRecord>& record() const { return record_; }

private:
    kelvane::plugin::rivulo::ProviderKind kind_;
    const char* name_;
    Gates* gates_;
    std::shared_ptr<ProviderRecord> record_;
};

}  // namespace rivulo_testkit
