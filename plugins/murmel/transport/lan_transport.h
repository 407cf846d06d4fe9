#pragma once
// The one object through which the chat application reaches the network:
// discovery, sessions, the permission gate and attachment transfers. It has no
// thread; everything happens inside its operations and `tick`, and what it
// has to tell comes back from `tick` as one ordered list of reports.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "murmel/protocol/chat_records.h"
#include "murmel/protocol/handshake_signer.h"
#include "murmel/protocol/identity.h"
#include "murmel/store/blob_store.h"
#include "murmel/store/peer_trust_store.h"
#include "murmel/transport/transport_report.h"
#include "murmel/transport/transport_types.h"

namespace kelvane::plugin::murmel {

// What a start opened: the UDP port peers are found on and the TCP port that
// takes their connections, each 0 when it is not open.
struct TransportPorts {
    uint16_t discovery = 0;
    uint16_t listening = 0;
};

class LanTransport {
public:
    // Frees everything; the application calls `stop` first.
    virtual ~LanTransport() = default;

    // Opens discovery and the TCP listener and installs the log (which stays
    // installed whatever the outcome). True when the listener is open.
    [[nodiscard]] virtual bool start(const ChatRuntimeConfig& config, TransportLog log) = 0;
    // What the last start could not open (the discovery port, the
    // listener), each with its reason and what the user can do; empty when
    // both opened.
    virtual std::vector<std::string> start_problems() const = 0;
    // The ports open now (the TCP one is whichever the system gave).
    virtual TransportPorts open_ports() const = 0;
    virtual void stop() = 0;
    // Once per frame, with the frame interval in seconds. Returns what
    // happened since the reports were last handed over (in the tick, and in
    // the calls made before it), in the order it happened; the list is the
    // caller's, so what it calls while it handles them (a send, another
    // hand-over) leaves it whole. What the caller sends while it handles
    // them goes out in the next tick, and what that reports comes in the
    // next hand-over. The acknowledgements of the messages handed over leave
    // with the next tick (or stop), and the caller stores the messages
    // meanwhile: a host killed before it stored a message has not
    // acknowledged it, and the peer sends it again.
    [[nodiscard]] virtual std::vector<TransportReport> tick(double dt) = 0;
    // Hands over, like tick, what happened outside a tick since the reports
    // were last handed over: what start said, what stop ended (the
    // transfers under way), a disconnect's loss.
    [[nodiscard]] virtual std::vector<TransportReport> take_reports() = 0;

    // Sends the message to the peer of its conversation (a peer's conversation
    // id is its node id); the outcome is returned and reported nowhere else:
    // sent, or not_connected when there is no connection with that peer at
    // all, too_large when the message would not fit a frame. While the peer's connection is still in its handshake (the
    // one that stays after two simultaneous dials), or older messages to the peer wait to go, it is kept Sent and goes,
    // in the order written, when it can. A sent message goes again on the peer's next session until the peer
    // acknowledges it, which is reported as MessageDelivered with the
    // acknowledging peer (also for a message this run no longer keeps).
    [[nodiscard]] virtual SendOutcome send_chat_message(const ChatMessage& message) = 0;
    // A message of this node's stored as Sent whose acknowledgement never came
    // (this process did not send it, the transport that did was stopped, or
    // this run forgot it to make room):
    // kept like every unacknowledged message, it goes again on the next
    // session established with the peer of its conversation. Reports nothing
    // until that peer acknowledges it.
    // Like send_chat_message, for a message written while older ones to the
    // same peer are stored as Sent and not handed back yet (the transport
    // never had them, or forgot them to make room): kept, it goes only once
    // it is handed back with resend_unacknowledged after them, so that it
    // does not overtake them. A file offered with it waits for it.
    [[nodiscard]] virtual SendOutcome queue_chat_message(const ChatMessage& message) = 0;
    virtual void resend_unacknowledged(const ChatMessage& message) = 0;
    // How many messages to this peer are kept until it acknowledges them,
    // those queued and not handed back yet aside.
    virtual size_t unacknowledged_for(uint64_t peer) const = 0;
    // To the peer of the event's conversation.
    virtual void send_typing(const TypingEvent& event) = 0;

    // The identity's public values go into every handshake; the signer makes
    // its signatures. Both must stay valid until `stop`; either may be null,
    // and then no handshake succeeds.
    virtual void set_identity(const ChatIdentity* identity, const HandshakeSigner* signer) = 0;
    virtual void set_blob_store(BlobStore* store) = 0;
    virtual void disconnect_peer(uint64_t node_id) = 0;
    virtual void set_trust_store(PeerTrustStore* store) = 0;
    virtual void set_approved_peers(const ApprovedPeers* approved) = 0;
    // Offers a stored blob to one peer, after its chat message went out.
    // Progress, completion and failure come back as transport events in the
    // reports (a peer with no connection at all: failed at once); the
    // receiver's answer that the file is whole, when it comes after the
    // upload was given up (also in an earlier run), as UploadConfirmed.
    virtual void begin_blob_upload(uint64_t blob_id, uint64_t peer_node_id, uint64_t conversation_id,
                                   uint64_t message_id, const std::string& filename, const BlobRecord& record) = 0;
    virtual void update_config(const ChatRuntimeConfig& config) = 0;
};

// A transport in its initial state; empty only when no memory could be had.
std::unique_ptr<LanTransport> create_lan_transport();

}  // namespace kelvane::plugin::murmel
