/*
 * Implements a scripted browse provider and its call record. Each listing method first appends a
 * BrowseCall to the shared record under its mutex. It then waits at a gate, and then either
 * answers from the scripted root or containers table or fails under this provider's name. The
 * record is held by a shared pointer, so a test keeps it after the provider is gone.
 * wait_for_calls polls call_count() until enough calls have entered.
 */
#include "tests/rivulo/support/scripted_browse_provider.h"

#include "tests/support/wait_until.h"

namespace rivulo_testkit {

using namespace kelvane::plugin::rivulo;

std::vector<BrowseCall> BrowseRecord::calls() const {
    std::lock_guard lock(mutex);
    return recorded;
}

size_t BrowseRecord::call_count() const {
    std::lock_guard lock(mutex);
    return recorded.size();
}

bool BrowseRecord::wait_for_calls(size_t count) const {
    // Polls call_count() through wait_until and returns false if that gives up first.
    return kelvane::test_support::wait_until([&] { return call_count() >= count; });
}

std::vector<BrowseItem> browse_items(ProviderKind kind, const std::string& prefix, int count, bool containers) {
    std::vector<BrowseItem> items;
    // Ids count from 1: prefix "a" and count 2 give ids "a:1" and "a:2" and titles "a 1" and "a
    // 2".
    for (int i = 1; i <= count; ++i) {
        BrowseItem item;
        item.kind = kind;
        item.id = prefix + ":" + std::to_string(i);
        item.title = prefix + " " + std::to_string(i);
        item.is_container = containers;
        // Leaves get 1000 ms times their index, so entry 2 lasts 2000 ms; containers get 0.
        item.duration_ms = containers ? 0 : 1000 * i;
        items.push_back(item);
    }
    return items;
}

ScriptedBrowseProvider::ScriptedBrowseProvider(ProviderKind kind, const char* name, Gates* gates,
                                               std::shared_ptr<BrowseRecord> record)
    : kind_(kind), name_(name), gates_(gates), record_(std::move(record)) {}

bool ScriptedBrowseProvider::wait(const std::string& gate, const std::atomic<bool>* cancel, BrowseError& error) {
    // A cancelled gate wait is only counted. The cancel flag is checked afterwards in every case,
    // so a flag that is already set fails the call even without gates.
    if (gates_ != nullptr && gates_->wait(gate, cancel) == GateOutcome::cancelled) ++record_->cancelled_waits;
    if (cancel != nullptr && cancel->load()) {
        error.provider = name_;
        error.message = "Browse cancelled";
        return false;
    }
    return true;
}

bool ScriptedBrowseProvider::list_root(const std::atomic<bool>* cancel, std::vector<BrowseItem>& items,
                                       BrowseError& error) {
    {
        std::lock_guard lock(record_->mutex);
        // Recorded before the gate, so a test can see that the call entered while its gate is
        // still held.
        record_->recorded.push_back(BrowseCall{true, "", "", cancel != nullptr});
    }
    if (!wait("root", cancel, error)) return false;
    if (fail) {
        error.provider = name_;
        error.message = "Library unavailable";
        return false;
    }
    items = root;
    return true;
}

bool ScriptedBrowseProvider::list_children(const std::string& parent_id, const std::string& page_token,
                                           const std::atomic<bool>* cancel, BrowseListing& listing,
                                           BrowseError& error) {
    {
        std::lock_guard lock(record_->mutex);
        record_->recorded.push_back(BrowseCall{false, parent_id, page_token, cancel != nullptr});
    }
    if (!wait(parent_id, cancel, error)) return false;
    const auto it = containers.find(parent_id);
    if (fail || it == containers.end()) {
        error.provider = name_;
        error.message = "No such playlist: " + parent_id;
        return false;
    }
    listing = it->second;
    // The requested id replaces whatever parent_id the scripted listing held.
    listing.parent_id = parent_id;
    return true;
}

}  // namespace rivulo_testkit
