#pragma once
// A whole LanTransport with real stores in a temporary folder and a device
// identity, every report recorded: for tests and benchmarks that run several
// transports against each other on loopback.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "murmel/store/blob_store.h"
#include "murmel/store/peer_trust_store.h"
#include "murmel/transport/lan_transport_impl.h"
#include "tests/murmel/transport/support/test_identity.h"
#include "tests/support/held_ports.h"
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
    // A tick, its reports recorded in order.
    void tick(double dt = 0.02) { take(transport->tick(dt)); }
    // Records what was reported outside a tick (a disconnect, a stop).
    void take_reports() { take(transport->take_reports()); }
    // Ends the transport as a killed process ends: nothing more is written
    // or reported, and its sockets close. Nothing of the node is used after.
    void kill() { transport.reset(); }
    uint64_t node_id() const { return identity->identity.node_id; }
    std::string fingerprint() const { return identity->identity.full_fingerprint(); }
    void trust(const TransportNode& other, murmel::TrustState state = murmel::TrustState::trusted);
    bool established_with(const TransportNode& other) const {
        return transport->sessions().is_established(other.node_id());
    }
    // A text message to the other node's conversation; returns its id and
    // keeps the transport's outcome in last_outcome.
    uint64_t send_text(const TransportNode& other, const std::string& text) { return send_text(other.node_id(), text); }
    uint64_t send_text(uint64_t peer, const std::string& text);
    // Sends a stored blob to the peer as the application does: its
    // chat message (unless `with_message` is false), then the upload.
    // Returns the message id and keeps the message's outcome in last_outcome.
    uint64_t send_file(uint64_t peer, uint64_t blob, bool with_message = true);

    kelvane::test_support::TempDir dir;
    std::unique_ptr<TestIdentity> identity;
    murmel::PeerTrustStore trust_store;
    sqlite3* chat_db = nullptr;
    murmel::BlobStore blob_store;
    murmel::ApprovedPeers approved;
    std::unique_ptr<murmel::LanTransportImpl> transport;
    murmel::ChatRuntimeConfig config;
    TransportRecord record;
    // Called with the text of every system notice ("Connected to bob.") as
    // it is recorded, after the tick that made it: what it sends goes out in
    // the next tick, as the application's does.
    std::function<void(const std::string& notice)> on_notice;
    murmel::SendOutcome last_outcome = murmel::SendOutcome::not_connected;

private:
    void take(const std::vector<murmel::TransportReport>& reports);
    // The outcome of an own send, recorded as the report of its state.
    void record_outcome(const murmel::ChatMessage& message, murmel::SendOutcome outcome);
};

// The node's recorded events of one kind, in order.
template <typename Event>
std::vector<Event> events_of(const TransportNode& node) {
    std::vector<Event> found;
    for (const auto& e : node.record.events) {
        if (const auto* hit = std::get_if<Event>(&e)) found.push_back(*hit);
    }
    return found;
}

// Ticks every node, sleeping a millisecond between rounds, until `done` holds;
// false when it never did within `rounds`.
bool pump_nodes(const std::vector<TransportNode*>& nodes, const std::function<bool()>& done, int rounds = 3000,
                double dt = 0.02);

// Options of a transport that discovers on this port.
murmel::LanTransportOptions options_on(uint16_t discovery_port);

// The first part of a message as text ("<not text>" for another part).
std::string text_of(const murmel::ChatMessage& message);

// alice and bob, two transports that discover each other over the loopback
// broadcast address on a port of their own, whatever else runs on the machine.
struct NodePair {
    explicit NodePair(uint8_t alice_seed = 0x11, uint8_t bob_seed = 0x22, int default_rounds = 3000);
    // Both started, trusting each other, each with an established session.
    bool connect_and_trust();
    bool pump(const std::function<bool()>& done) { return pump(done, default_rounds); }
    bool pump(const std::function<bool()>& done, int rounds) { return pump_nodes({&a, &b}, done, rounds); }

    int default_rounds;
    kelvane::test_support::HeldUdpPort discovery;
    TransportNode a;
    TransportNode b;
};

}  // namespace murmel_testkit
