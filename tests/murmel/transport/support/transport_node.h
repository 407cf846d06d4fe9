#pragma once
// A whole LanTransport with real stores in a temporary folder and a device
// identity, every report recorded: for tests and benchmarks that run several
// transports against each other on loopback.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "murmel/store/blob_store.h"
#include "murmel/store/peer_trust_store.h"
#include "murmel/transport/lan_transport_impl.h"
#include "tests/murmel/transport/support/test_identity.h"
#include "tests/support/temp_dir.h"

namespace murmel_testkit {

namespace murmel = kelvane::plugin::murmel;

struct TransportRecord {
    std::vector<murmel::ChatMessage> messages;  // received chat (state Delivered, sender not 0 and not self)
    std::vector<murmel::ChatMessage> reports;   // the outcome of own sends, and acknowledgements
    std::vector<murmel::ChatMessage> notices;   // system messages
    std::vector<murmel::TransportEvent> events;
    std::vector<murmel::PeerInfo> peers;  // the latest list
    std::vector<std::string> logs;

    size_t count_logs(const std::string& fragment) const;
    // The delivery states reported for one message id, in order.
    std::vector<int32_t> states_of(uint64_t message_id) const;
};

class TransportNode {
public:
    TransportNode(uint8_t seed_fill, const std::string& name, murmel::LanTransportOptions options);
    ~TransportNode();

    bool start();
    void tick(double dt = 0.02) { transport->tick(dt); }
    uint64_t node_id() const { return identity->identity.node_id; }
    std::string fingerprint() const { return identity->identity.full_fingerprint(); }
    void trust(const TransportNode& other, murmel::TrustState state = murmel::TrustState::trusted);
    bool established_with(const TransportNode& other) const {
        return transport->sessions().is_established(other.node_id());
    }
    // A text message to the other node's conversation; returns its id and
    // keeps the transport's outcome in last_outcome.
    uint64_t send_text(const TransportNode& other, const std::string& text);

    kelvane::test_support::TempDir dir;
    std::unique_ptr<TestIdentity> identity;
    murmel::PeerTrustStore trust_store;
    sqlite3* chat_db = nullptr;
    murmel::BlobStore blob_store;
    murmel::ApprovedPeers approved;
    std::unique_ptr<murmel::LanTransportImpl> transport;
    murmel::ChatRuntimeConfig config;
    TransportRecord record;
    murmel::SendOutcome last_outcome = murmel::SendOutcome::not_connected;
};

// Ticks every node, sleeping a millisecond between rounds, until `done` holds;
// false when it never did within `rounds`.
bool pump_nodes(const std::vector<TransportNode*>& nodes, const std::function<bool()>& done, int rounds = 3000,
                double dt = 0.02);

}  // namespace murmel_testkit
