#pragma once
// The TCP half of the LAN transport: a listener, one session per connection,
// framing, the authenticated handshake, the sealed channel, keep-alive and
// time-outs. Everything runs on the host thread inside `tick`, `flush` and
// the send operations; no socket ever blocks. What happened is kept as data
// (SessionEventList) for the owner to take after each call, never reported by a
// call up into the owner.
//
// A tick has two phases with the owner's handling between them: `tick` reads
// (accepts, finished connects, every readable socket with its frames routed,
// duplicates resolved, hellos answered), then the owner takes and handles
// what happened, which may queue frames, then `flush` writes (losers of a
// duplicate and sessions ended on purpose send what was queued for them, a
// goodbye last, and close; every queue goes to its socket; keep-alive pings
// and the closes that are due).
//
// The manager composes its parts and keeps the operations its owner calls;
// each part owns its state: the sessions by key (SessionTable), the sockets
// the tick polls (SessionSockets), the timers (SessionTimers), every change of
// a session's state with its deadline (SessionTransitions), what is queued
// to send (SessionSender), the one way a session closes (SessionCloser), the
// listener and the dials (SessionOpener), the handshake (SessionHandshake),
// reading and framing (FrameReader), the re-key of accepted sessions with the
// resolution of duplicates (DuplicateResolver), the routing of each frame
// (FrameRouter), the read of every ready socket (SessionReads) and
// keep-alive (KeepAlive). A session owns its state
// (Session); the parts that list sessions register with the table.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "murmel/protocol/handshake_signer.h"
#include "murmel/protocol/identity.h"
#include "murmel/protocol/random.h"
#include "murmel/transport/session/duplicate_resolver.h"
#include "murmel/transport/session/frame_reader.h"
#include "murmel/transport/session/frame_router.h"
#include "murmel/transport/session/keep_alive.h"
#include "murmel/transport/session/peer_refusals.h"
#include "murmel/transport/session/session.h"
#include "murmel/transport/session/session_closer.h"
#include "murmel/transport/session/session_event.h"
#include "murmel/transport/session/session_handshake.h"
#include "murmel/transport/session/session_opener.h"
#include "murmel/transport/session/session_reads.h"
#include "murmel/transport/session/session_sender.h"
#include "murmel/transport/session/session_shared.h"
#include "murmel/transport/session/session_sockets.h"
#include "murmel/transport/session/session_table.h"
#include "murmel/transport/session/session_timers.h"
#include "murmel/transport/session/session_transitions.h"

namespace kelvane::plugin::murmel {

class SessionManager {
public:
    explicit SessionManager(SessionLimits limits = {}, RandomSource random = {});
    ~SessionManager();
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    // False, with the reason in `error` when given, when it cannot be opened.
    [[nodiscard]] bool open_listener(uint16_t port, std::string* error = nullptr) {
        return opener_.open_listener(port, error);
    }
    uint16_t listen_port() const { return opener_.listen_port(); }
    // What the owner refuses, asked during handshakes; null: nobody. Stays
    // valid until the manager is gone or given another.
    void set_refusals(const PeerRefusals* refusals) { handshake_.set_refusals(refusals); }
    // The identity's public values go into the handshake; the signer makes its
    // signatures. Either may be null: no handshake then succeeds.
    void set_identity(const ChatIdentity* identity, const HandshakeSigner* signer) {
        handshake_.set_identity(identity, signer);
    }
    // Given at start and again whenever the user's name changes.
    void set_local_node(LocalNode node) { shared_.local = std::move(node); }
    const LocalNode& local_node() const { return shared_.local; }

    // The read phase.
    void tick(double dt);
    // The write phase.
    void flush();
    // What happened since the last take, in order, as the caller's own list
    // (see SessionEventList::take); empty when nothing did.
    [[nodiscard]] std::vector<SessionEvent> take_events() { return events_.take(); }

    // Starts an outbound session keyed by the node id the peer announced.
    void connect(const std::string& ip, uint16_t port, uint64_t node_id) { opener_.connect(ip, port, node_id); }

    bool has_session(uint64_t node_id) const { return table_.contains(node_id); }
    // The session that speaks for a peer, which every lookup and send by node
    // id below goes to: the one keyed by its node id, once its channel is
    // open; while that one is still in its handshake, a connection of the same
    // peer that lost the tie to it and hands over what it holds.
    bool is_established(uint64_t node_id) const { return table_.speaking_for(node_id) != nullptr; }
    // Whether a connection with the peer is under way that may yet carry its
    // frames: one keyed by its node id (dialled, in any state), or an accepted
    // one still in its handshake whose hello named it or, while its hello is
    // coming and not whole yet, that comes from `address` (empty: that last
    // test is skipped).
    bool connection_under_way(uint64_t node_id, const std::string& address) const {
        return table_.connection_under_way(node_id, address);
    }
    // Sessions whose channel is open.
    size_t count_established() const { return table_.count_open_channels(); }
    void close_session(uint64_t node_id, const std::string& reason) { closer_.close(node_id, reason); }
    // Ends the session keyed by the node id on purpose, to open a new one at
    // once: its peer is told so in a goodbye (a peer of an older murmel just
    // ends the session on it), and what it queued, held or not, that goodbye
    // last, goes in the write phase before it closes (see
    // SessionCloser::close_after_sending).
    void close_to_reconnect(uint64_t node_id, const std::string& reason);

    // Queued on the session that speaks for the peer (stream 0: no stream);
    // false when none does or the frame cannot be queued.
    [[nodiscard]] bool send_frame(uint64_t node_id, uint8_t type, uint16_t stream_id, std::string_view payload);
    // An already encoded frame, sealed first when it is an application frame.
    [[nodiscard]] bool send_raw_frame(uint64_t node_id, std::span<const uint8_t> frame);
    // Like send_frame, but the frame, and whatever is queued on that session
    // after it, waits until release_held: an answer that must not reach the
    // peer before the owner has handed over what it answers. A session ended
    // to be made again, or that loses to a duplicate, sends it with its
    // goodbye at once.
    [[nodiscard]] bool send_frame_held(uint64_t node_id, uint8_t type, uint16_t stream_id, std::string_view payload);
    // What was held goes now, without waiting.
    void release_held();

    // What the handshake of the session that speaks for the peer proved (its
    // name, capabilities, fingerprints and public key); null when none does.
    std::shared_ptr<const PeerProof> peer(uint64_t node_id) const;

    void close_all();

    // Bytes waiting to be written to one established session (0 without one),
    // and across all sessions.
    size_t send_buffer_size(uint64_t node_id) const;
    size_t queued_bytes() const { return sender_.queued_bytes(); }
    const SessionLimits& limits() const { return shared_.limits; }

private:
    // Tests and benchmarks look at the parts through it (no part of the
    // plug-in does).
    friend class SessionInspection;

    // In the order each needs the ones before it.
    SessionEventList events_;
    SessionShared shared_;
    SessionTable table_;
    SessionSockets sockets_;
    SessionTimers timers_;
    SessionTransitions transitions_;
    SessionSender sender_;
    SessionCloser closer_;
    SessionHandshake handshake_;
    SessionOpener opener_;
    FrameReader reader_;
    KeepAlive keep_alive_;
    DuplicateResolver resolver_;
    FrameRouter router_;
    SessionReads reads_;
};

// The capabilities the handshake of the session that speaks for the peer
// gave; none without such a session.
inline uint32_t peer_caps_of(const SessionManager& sessions, uint64_t node_id) {
    const std::shared_ptr<const PeerProof> proof = sessions.peer(node_id);
    return proof != nullptr ? proof->caps : 0u;
}

}  // namespace kelvane::plugin::murmel
