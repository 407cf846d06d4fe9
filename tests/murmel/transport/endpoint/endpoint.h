#pragma once
// One murmel endpoint run headless: a device identity, a session manager and
// discovery, driven by a tick loop and by commands on standard input, with
// every event printed as one JSON object per line on standard output.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "murmel/protocol/chat_records.h"
#include "murmel/transport/discovery/lan_discovery.h"
#include "murmel/transport/session/session_manager.h"
#include "murmel/transport/support/test_identity.h"
#include "tests/murmel/transport/endpoint/endpoint_options.h"

namespace murmel_endpoint {

class Endpoint {
public:
    explicit Endpoint(EndpointOptions options);
    // 0 after a clean run, 2 when it could not start.
    int run();

private:
    bool start();
    // Every event the sessions reported since the last call, in order.
    void emit_session_events();
    void read_commands();
    void handle_command(const std::string& line);
    void tick(double dt);
    void report_discovery();
    void auto_connect();
    void emit(nlohmann::json event) const;
    void fail(const std::string& message) const;

    EndpointOptions options_;
    std::unique_ptr<murmel_testkit::TestIdentity> identity_;
    kelvane::plugin::murmel::SessionManager sessions_;
    kelvane::plugin::murmel::LanDiscovery discovery_;
    kelvane::plugin::murmel::ChatRuntimeConfig config_;
    std::map<uint64_t, double> known_peers_;  // node id -> next auto-connect time
    std::string input_;
    bool input_open_ = true;
    bool quit_ = false;
    double elapsed_ = 0.0;
};

}  // namespace murmel_endpoint
