/*
 * Assembles a LanTransport with a trust store, a chat database, a blob store and a test identity
 * in a temporary folder, and records every report it gives. Reports arrive through tick and
 * take_reports and go through take, which sorts each kind into its list of the TransportRecord.
 * Own sends add their outcome as a report as well. pump_nodes ticks several nodes in rounds until
 * a condition holds, and NodePair sets up two nodes sharing one held discovery port.
 */
#include "tests/murmel/transport/support/transport_node.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "murmel/protocol/clock.h"
#include "murmel/protocol/random.h"
#include "plugin_support/overloaded.h"
#include "tests/murmel/transport/support/file_message.h"

namespace murmel_testkit {

// Counts lines containing the fragment as a substring, so one line counts once however often the
// fragment appears in it.
size_t TransportRecord::count_logs(const std::string& fragment) const {
    size_t count = 0;
    for (const auto& line : logs)
        if (line.find(fragment) != std::string::npos) ++count;
    return count;
}

// Gathers both the outcomes of own sends and the later acknowledgements, in recorded order, for
// example kDeliverySent followed by kDeliveryDelivered.
std::vector<int32_t> TransportRecord::states_of(uint64_t message_id) const {
    std::vector<int32_t> states;
    for (const auto& m : reports) {
        if (m.id == message_id) states.push_back(m.delivery_state);
    }
    return states;
}

TransportNode::TransportNode(uint8_t seed_fill, const std::string& name, murmel::LanTransportOptions options)
    : dir("murmel-transport"), identity(make_identity(seed_fill)) {
    EXPECT_TRUE(trust_store.open(dir.file("peer_security.db")));
    // The blob store works on the chat database handle, so it is opened only when sqlite3_open
    // succeeded.
    if (sqlite3_open(dir.file("chat.db").c_str(), &chat_db) == SQLITE_OK) {
        EXPECT_TRUE(blob_store.open(chat_db, dir.file("chat_blobs")));
    }
    // The transport is given raw pointers to the identity, signer and stores, so they must stay
    // alive while it runs; the destructor releases the transport before closing any of them.
    transport = murmel::create_lan_transport(options);
    transport->set_identity(&identity->identity, &identity->signer);
    transport->set_trust_store(&trust_store);
    transport->set_approved_peers(&approved);
    transport->set_blob_store(&blob_store);
    config.username = name;
    config.node_id = identity->identity.node_id;
    config.fingerprint = identity->identity.short_fingerprint();
}

TransportNode::~TransportNode() {
    // kill() may already have reset the transport, hence the null check.
    if (transport != nullptr) transport->stop();
    transport.reset();
    blob_store.close();
    sqlite3_close(chat_db);
    trust_store.close();
}

bool TransportNode::start() {
    // Reports made during start are taken at once rather than waiting for the first tick.
    const bool started = transport->start(config, [this](const std::string& line) { record.logs.push_back(line); });
    take_reports();
    return started;
}

void TransportNode::take(const std::vector<murmel::TransportReport>& reports) {
    const kelvane::Overloaded recorder{
        [&](const murmel::MessageArrived& arrived) { record.messages.push_back(arrived.message); },
        [&](const murmel::MessageDelivered& delivered) {
            // An acknowledgement is recorded as a message carrying the id, the peer as
            // conversation and this node as sender, so states_of finds it next to the send
            // outcome.
            murmel::ChatMessage state;
            state.id = delivered.message_id;
            state.conversation_id = delivered.peer;
            state.sender_node_id = node_id();
            state.delivery_state = murmel::kDeliveryDelivered;
            record.reports.push_back(state);
        },
        [&](const murmel::MessagesNotSent& not_sent) {
            // One failed report per message id, in the order the transport listed them.
            for (uint64_t id : not_sent.message_ids) {
                murmel::ChatMessage state;
                state.id = id;
                state.conversation_id = not_sent.peer;
                state.sender_node_id = node_id();
                state.delivery_state = murmel::kDeliveryFailed;
                record.reports.push_back(state);
            }
        },
        [&](const murmel::TransportNotice& notice) {
            murmel::ChatMessage message;
            message.kind = murmel::kMessageSystem;
            message.conversation_id = 1;
            message.sender_name = "system";
            message.parts.emplace_back(murmel::NoticePart{notice.text});
            record.notices.push_back(message);
            // on_notice runs after the notice is recorded, so it already sees it in
            // record.notices.
            if (on_notice) on_notice(notice.text);
        },
        [&](const murmel::TransportEvent& event) { record.events.push_back(event); },
        [&](const murmel::PeersListed& listed) { record.peers = listed.peers; },
    };
    // The list is this node's own: `on_notice` may send a file, which takes
    // the transport's next reports into another list.
    for (const murmel::TransportReport& report : reports) std::visit(recorder, report);
}

void TransportNode::record_outcome(const murmel::ChatMessage& message, murmel::SendOutcome outcome) {
    murmel::ChatMessage state = message;
    // Every outcome other than sent is recorded as failed.
    state.delivery_state = outcome == murmel::SendOutcome::sent ? murmel::kDeliverySent : murmel::kDeliveryFailed;
    record.reports.push_back(std::move(state));
}

void TransportNode::trust(const TransportNode& other, murmel::TrustState state) {
    // Trust is set on the other node's full fingerprint under the verified identity kind.
    EXPECT_TRUE(
        trust_store.set_trust_state(static_cast<int32_t>(murmel::IdentityKind::verified), other.fingerprint(), state));
}

uint64_t TransportNode::send_text(uint64_t peer, const std::string& text) {
    murmel::ChatMessage message;
    // A random id keeps repeated sends of the same text apart in states_of.
    message.id = murmel::random_id();
    message.conversation_id = peer;
    message.sender_node_id = node_id();
    message.sender_name = config.username;
    message.created_at_ms = murmel::now_ms();
    message.parts.emplace_back(murmel::TextPart{text});
    last_outcome = transport->send_chat_message(message);
    record_outcome(message, last_outcome);
    return message.id;
}

uint64_t TransportNode::send_file(uint64_t peer, uint64_t blob, bool with_message) {
    const murmel::BlobRecord stored = blob_store.get(blob);
    // The message is built even when with_message is false, so the upload carries the message id
    // that is returned.
    const murmel::ChatMessage message = file_message(node_id(), config.username, peer, stored);
    if (with_message) {
        last_outcome = transport->send_chat_message(message);
        record_outcome(message, last_outcome);
    }
    transport->begin_blob_upload(blob, peer, peer, message.id, stored.filename, stored);
    // One that cannot go is said at once.
    take_reports();
    return message.id;
}

// `done` is checked before every round and once after the last, so the nodes are ticked at most
// `rounds` times; the 1 ms sleep gives the sockets time between rounds.
bool pump_nodes(const std::vector<TransportNode*>& nodes, const std::function<bool()>& done, int rounds, double dt) {
    for (int i = 0; i < rounds; ++i) {
        if (done()) return true;
        for (TransportNode* node : nodes) node->tick(dt);
        usleep(1000);
    }
    return done();
}

}  // namespace murmel_testkit

namespace murmel_testkit {

murmel::LanTransportOptions options_on(uint16_t discovery_port) {
    murmel::LanTransportOptions options;
    options.discovery_port = discovery_port;
    return options;
}

std::string text_of(const murmel::ChatMessage& message) {
    // A message without parts gives an empty string; only the first part is looked at.
    if (message.parts.empty()) return {};
    const std::string not_text = "<not text>";
    return std::visit(kelvane::Overloaded{
                          [](const murmel::TextPart& text) { return text.text; },
                          [](const murmel::NoticePart& notice) { return notice.text; },
                          [&](const murmel::ImagePart&) { return not_text; },
                          [&](const murmel::GifPart&) { return not_text; },
                          [&](const murmel::FilePart&) { return not_text; },
                      },
                      message.parts[0]);
}

// Both nodes discover on the same held port; `discovery` is declared before `a` and `b`, so it is
// constructed first and its port is known here.
NodePair::NodePair(uint8_t alice_seed, uint8_t bob_seed, int rounds)
    : default_rounds(rounds),
      a(alice_seed, "alice", options_on(discovery.port())),
      b(bob_seed, "bob", options_on(discovery.port())) {}

bool NodePair::connect_and_trust() {
    // If either start fails, nothing is trusted or pumped.
    if (!a.start() || !b.start()) return false;
    a.trust(b);
    b.trust(a);
    // True only once each side reports an established session with the other, within
    // default_rounds rounds.
    return pump([&] { return a.established_with(b) && b.established_with(a); });
}

}  // namespace murmel_testkit
