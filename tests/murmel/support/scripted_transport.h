#pragma once
// A LanTransport without sockets for the chat application's tests. Like the
// real one, sending returns the outcome and reports it nowhere else (a
// message too large for a frame is not sent), and whatever a test queued is
// reported by the next tick, followed by the current peer list. It records
// every call made to it.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "murmel/transport/lan_transport.h"

namespace murmel_test {

using namespace kelvane::plugin::murmel;

class ScriptedTransport : public LanTransport {
public:
    struct Upload {
        uint64_t blob_id;
        uint64_t peer_node_id;
        uint64_t conversation_id;
        uint64_t message_id;
        std::string filename;
    };

    // ---- what the application did ----
    int starts = 0;
    int stops = 0;
    int ticks = 0;
    bool started = false;
    ChatRuntimeConfig config;
    std::vector<ChatMessage> sent;
    std::vector<ChatMessage> resends;  // handed to resend_unacknowledged
    std::vector<ChatMessage> queued;   // handed to queue_chat_message, whatever the outcome
    std::vector<TypingEvent> typing;
    std::vector<uint64_t> disconnects;
    std::vector<Upload> uploads;
    std::vector<ChatRuntimeConfig> config_updates;
    const ChatIdentity* identity = nullptr;
    const HandshakeSigner* signer = nullptr;
    BlobStore* blob_store = nullptr;
    PeerTrustStore* trust_store = nullptr;
    const ApprovedPeers* approved = nullptr;
    // Calls in order: "set_identity", "set_trust_store", "start", "tick", ...
    std::vector<std::string> calls;

    // ---- the script ----
    bool start_result = true;
    std::vector<std::string> problems;   // what start_problems says
    TransportPorts ports{43890, 40000};  // what open_ports says
    // Peers with an established session: a message to their conversation is Sent.
    std::set<uint64_t> sessions;
    // Reported after every tick, self entry first; a disconnect makes the
    // peer's entry discovered (link state 0) and ends its session.
    std::vector<PeerInfo> peer_list;
    bool report_peers = true;

    // A step run by the next tick, which appends what it reports.
    void queue(std::function<void(std::vector<TransportReport>&)> step) { script_.push_back(std::move(step)); }
    void queue_report(TransportReport report);
    // A peer's message; one of kind system from node 0 is a notice of the
    // transport's own, its first part the text.
    void queue_message(ChatMessage message);
    void queue_event(TransportEvent event);
    // The acknowledgement of one of our messages from the peer it went to
    // (the conversation it was sent or handed back to; 0 when none was).
    void queue_ack(uint64_t message_id, uint64_t own_node_id);
    // An acknowledgement from any peer, as the transport reports it.
    void queue_ack_from(uint64_t message_id, uint64_t own_node_id, uint64_t peer);
    bool start(const ChatRuntimeConfig& c, TransportLog log) override;
    std::vector<std::string> start_problems() const override { return problems; }
    TransportPorts open_ports() const override { return ports; }
    void stop() override;
    std::vector<TransportReport> tick(double dt) override;
    // Nothing: whatever a test queued waits for the next tick.
    std::vector<TransportReport> take_reports() override;
    SendOutcome send_chat_message(const ChatMessage& message) override;
    // Sent or not as send_chat_message, but kept held until handed back.
    SendOutcome queue_chat_message(const ChatMessage& message) override;
    void resend_unacknowledged(const ChatMessage& message) override;
    // Messages sent or handed back to the peer and not yet acknowledged, each
    // once; those queued and not handed back yet aside.
    size_t unacknowledged_for(uint64_t peer) const override;
    void send_typing(const TypingEvent& event) override;
    void set_identity(const ChatIdentity* id, const HandshakeSigner* signer) override;
    void set_blob_store(BlobStore* store) override;
    void disconnect_peer(uint64_t node_id) override;
    void set_trust_store(PeerTrustStore* store) override;
    void set_approved_peers(const ApprovedPeers* peers) override;
    void begin_blob_upload(uint64_t blob_id, uint64_t peer_node_id, uint64_t conversation_id, uint64_t message_id,
                           const std::string& filename, const BlobRecord& record) override;
    void update_config(const ChatRuntimeConfig& c) override;

private:
    // The peer each kept message went to; forgotten by its acknowledgement or a stop.
    uint64_t addressee_of(uint64_t message_id) const;
    std::map<uint64_t, uint64_t> kept_;  // message id -> peer
    std::set<uint64_t> held_;            // queued and not handed back yet
    SendOutcome outcome_of(const ChatMessage& message) const;

    std::vector<std::function<void(std::vector<TransportReport>&)>> script_;
};

// A peer entry as the transport lists it.
PeerInfo make_peer(uint64_t node_id, const std::string& name, int32_t link_state, const std::string& verified_fp);

}  // namespace murmel_test
