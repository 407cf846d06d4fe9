#pragma once
// The test endpoint run as a child process, its JSON event lines collected.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/child_process.h"

namespace murmel_test {

using nlohmann::json;

class EndpointProcess {
public:
    // `prefix` comes before the endpoint path (for example "ip netns exec NS").
    EndpointProcess(const std::vector<std::string>& args, const std::vector<std::string>& prefix = {},
                    const std::vector<kelvane::test_support::EnvChange>& env = {});

    // The first event (already seen or still to come within the time) that
    // `match` accepts.
    std::optional<json> wait_for(const std::function<bool(const json&)>& match, int timeout_ms = 15000);
    std::optional<json> wait_for_event(const std::string& name, int timeout_ms = 15000);
    bool command(const std::string& line) { return process_.write_line(line); }
    int wait_exit(int timeout_ms) { return process_.wait(timeout_ms); }
    const std::vector<json>& events() const { return events_; }
    // Later waits look only at events still to come.
    void forget_events() { events_.clear(); }

private:
    kelvane::test_support::ChildProcess process_;
    std::vector<json> events_;
};

uint64_t node_id_of(const json& event);

}  // namespace murmel_test
