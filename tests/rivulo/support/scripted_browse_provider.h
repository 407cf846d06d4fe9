#pragma once
// A browse provider that answers from what a test gave it: a top level, and
// for each container id its listing (entries, title, has_more, next token). A
// request for an unknown container, or for any container while `fail` is set,
// fails with that provider's error. With gates, a top-level request waits at
// the gate "root" and a container request at the gate named by its id; a job
// cancelled while it waits fails with "Browse cancelled". Every call is
// recorded in a record that outlives the provider.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rivulo/search/browse_provider.h"
#include "tests/rivulo/support/gate.h"

namespace rivulo_testkit {

struct BrowseCall {
    bool root = false;
    std::string parent_id;
    std::string page_token;
    bool had_cancel_flag = false;
};

struct BrowseRecord {
    std::vector<BrowseCall> calls() const;
    size_t call_count() const;
    // Waits until at least `count` calls have entered; false once the wait gives up.
    bool wait_for_calls(size_t count) const;

    std::atomic<int> cancelled_waits{0};

    mutable std::mutex mutex;
    std::vector<BrowseCall> recorded;
};

// `count` entries of `kind` titled "<prefix> 1" ... with ids "<prefix>:1" ...
std::vector<kelvane::plugin::rivulo::BrowseItem> browse_items(kelvane::plugin::rivulo::ProviderKind kind,
                                                              const std::string& prefix, int count,
                                                              bool containers = false);

class ScriptedBrowseProvider : public kelvane::plugin::rivulo::BrowseProvider {
public:
    ScriptedBrowseProvider(kelvane::plugin::rivulo::ProviderKind kind, const char* name, Gates* gates = nullptr,
                           std::shared_ptr<BrowseRecord> record = std::make_shared<BrowseRecord>());

    kelvane::plugin::rivulo::ProviderKind kind() const override { return kind_; }
    const char* name() const override { return name_; }
    bool is_available() const override { return true; }
    bool list_root(const std::atomic<bool>* cancel, std::vector<kelvane::plugin::rivulo::BrowseItem>& items,
                   kelvane::plugin::rivulo::BrowseError& error) override;
    bool list_children(const std::string& parent_id, const std::string& page_token, const std::atomic<bool>* cancel,
                       kelvane::plugin::rivulo::BrowseListing& listing,
                       kelvane::plugin::rivulo::BrowseError& error) override;

    // Set before the provider is handed to a service; read on workers.
    std::vector<kelvane::plugin::rivulo::BrowseItem> root;
    std::map<std::string, kelvane::plugin::rivulo::BrowseListing> containers;
    bool fail = false;

    const std::shared_ptr<BrowseRecord>& record() const { return record_; }

private:
    bool wait(const std::string& gate, const std::atomic<bool>* cancel, kelvane::plugin::rivulo::BrowseError& error);

    kelvane::plugin::rivulo::ProviderKind kind_;
    const char* name_;
    Gates* gates_;
    std::shared_ptr<BrowseRecord> record_;
};

}  // namespace rivulo_testkit
