#pragma once
// The test endpoint running the whole chat transport: stores in a folder of
// its own, trust decisions by command, chat, typing and files to peers, and
// every report printed as one JSON object per line.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "murmel/store/blob_store.h"
#include "murmel/store/peer_trust_store.h"
#include "murmel/transport/lan_transport_impl.h"
#include "murmel/transport/support/test_identity.h"
#include "tests/murmel/transport/endpoint/endpoint_options.h"

namespace murmel_endpoint {

class TransportEndpoint {
public:
    explicit TransportEndpoint(EndpointOptions options);
    ~TransportEndpoint();
    // 0 after a clean run, 2 when it could not start.
    int run();

private:
    bool start();
    kelvane::plugin::murmel::TransportLog make_log();
    // Emits each report in order.
    void take(const std::vector<kelvane::plugin::murmel::TransportReport>& reports);
    void take_event(const kelvane::plugin::murmel::TransportEvent& event);
    void emit_delivery(uint64_t id, int32_t state);
    // The outcome a send returned, as the delivery state it stands for.
    void emit_outcome(uint64_t id, kelvane::plugin::murmel::SendOutcome outcome);
    void read_commands();
    void handle_command(const std::string& line);
    void send_file(uint64_t node_id, const std::string& path);
    void report_peers(const std::vector<kelvane::plugin::murmel::PeerInfo>& peers);
    void emit(const nlohmann::json& event) const;
    void fail(const std::string& message) const;

    EndpointOptions options_;
    std::unique_ptr<murmel_testkit::TestIdentity> identity_;
    kelvane::plugin::murmel::PeerTrustStore trust_store_;
    sqlite3* chat_db_ = nullptr;
    kelvane::plugin::murmel::BlobStore blob_store_;
    kelvane::plugin::murmel::ApprovedPeers approved_;
    std::unique_ptr<kelvane::plugin::murmel::LanTransportImpl> transport_;
    kelvane::plugin::murmel::ChatRuntimeConfig config_;
    nlohmann::json last_peers_;
    std::string input_;
    bool input_open_ = true;
    bool quit_ = false;
};

}  // namespace murmel_endpoint
