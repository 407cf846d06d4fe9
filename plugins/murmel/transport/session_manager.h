#pragma once
// The TCP half of the LAN transport: a listener, one session per connection,
// framing, the authenticated handshake, the sealed channel, keep-alive and
// time-outs. Everything runs on the host thread inside `tick` and the send
// operations; no socket ever blocks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "murmel/protocol/frame.h"
#include "murmel/protocol/handshake_signer.h"
#include "murmel/protocol/identity.h"
#include "murmel/protocol/random.h"
#include "murmel/transport/net/poll_set.h"
#include "murmel/transport/net/socket_handle.h"
#include "murmel/transport/session.h"

namespace kelvane::plugin::murmel {

// This side of every session: the name its hello and response carry, and the
// node id that decides which of two sessions between the same peers stays.
struct LocalNode {
    std::string name;
    uint64_t node_id = 0;
};

class SessionManager {
public:
    // Connections accepted per tick, bytes read per session per tick.
    static constexpr int kAcceptsPerTick = 4;
    static constexpr size_t kReadChunk = 4096;
    // Bytes read from one session per tick: reads go on until the socket
    // would block or this is reached, which is more than one tick of an
    // attachment's chunks.
    static constexpr size_t kReadBudget = 512 * 1024;
    static constexpr int kListenBacklog = 8;

    explicit SessionManager(SessionLimits limits = {}, RandomSource random = {});
    ~SessionManager();
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    // False, with the reason in `error` when given, when it cannot be opened.
    [[nodiscard]] bool open_listener(uint16_t port, std::string* error = nullptr);
    uint16_t listen_port() const { return listen_port_; }
    void set_callbacks(SessionCallbacks callbacks) { callbacks_ = std::move(callbacks); }
    // The identity's public values go into the handshake; the signer makes its
    // signatures. Either may be null: no handshake then succeeds.
    void set_identity(const ChatIdentity* identity, const HandshakeSigner* signer) {
        identity_ = identity;
        signer_ = signer;
    }
    // Given at start and again whenever the user's name changes.
    void set_local_node(LocalNode node) { local_ = std::move(node); }
    const LocalNode& local_node() const { return local_; }

    void tick(double dt);

    // Starts an outbound session keyed by the node id the peer announced.
    void connect(const std::string& ip, uint16_t port, uint64_t node_id);

    bool has_session(uint64_t node_id) const { return sessions_.count(node_id) != 0; }
    // The session that speaks for a peer, which every lookup and send by node
    // id below goes to: the one keyed by its node id, once its channel is
    // open; while that one is still in its handshake, a connection of the same
    // peer that lost the tie to it and hands over what it holds.
    bool is_established(uint64_t node_id) const;
    // Whether a connection with the peer is under way that may yet carry its
    // frames: one keyed by its node id (dialled, in any state), or an accepted
    // one still in its handshake whose hello named it or, while its hello is
    // awaited, that comes from `address` (empty: that last test is skipped).
    bool connection_under_way(uint64_t node_id, const std::string& address) const;
    // Sessions whose channel is open.
    size_t count_established() const;
    void close_session(uint64_t node_id, const std::string& reason);

    [[nodiscard]] bool send_frame_to(uint64_t node_id, uint8_t type, std::string_view payload);
    [[nodiscard]] bool send_frame(uint64_t node_id, uint8_t type, uint16_t stream_id, std::string_view payload);
    [[nodiscard]] bool send_raw_frame(uint64_t node_id, std::span<const uint8_t> frame);
    void broadcast(uint8_t type, std::string_view payload);
    void broadcast_with_caps(uint8_t type, std::string_view payload, uint32_t caps);

    // The name the peer gave in its authenticated handshake; empty without an
    // established session.
    std::string peer_name(uint64_t node_id) const;
    // The capabilities the peer gave in its handshake; 0 without an established session.
    uint32_t peer_caps(uint64_t node_id) const;
    std::string announced_fingerprint(uint64_t node_id) const;
    std::string verified_fingerprint(uint64_t node_id) const;
    std::string peer_public_key_hex(uint64_t node_id) const;

    void close_all();

    // Bytes waiting to be written to one established session (0 without one),
    // and across all sessions.
    size_t send_buffer_size(uint64_t node_id) const;
    size_t queued_bytes() const;

    // Inspection, for the transport's status line, tests and benchmarks.
    size_t session_count() const { return sessions_.size(); }
    // The descriptors of every session's socket (benchmarks poll them bare),
    // and how many sockets the tick's poll() watches (one per session).
    std::vector<int> session_sockets() const;
    // The listener's descriptor (-1 while closed): readable once a connection
    // waits to be accepted.
    int listener_socket() const { return listener_.get(); }
    size_t watched_sockets() const { return watched_.size(); }
    size_t pending_inbound() const;
    std::optional<SessionState> session_state(uint64_t key) const;
    double clock() const { return clock_; }
    const SessionLimits& limits() const { return limits_; }

private:
    using SessionMap = std::unordered_map<uint64_t, Session>;

    // A session as seen at the start of a pass: its key and its serial, so a
    // session closed (or replaced under the same key) meanwhile is skipped.
    struct SessionRef {
        uint64_t key;
        uint64_t serial;
    };

    Session* find_live(const SessionRef& ref);
    const Session* find_established(uint64_t node_id) const;
    Session* find_established(uint64_t node_id);
    Session& create_session(uint64_t key);
    bool is_reserved_node_id(uint64_t node_id) const { return node_id >= limits_.temporary_key_base; }

    void accept_pending();
    // One poll() over every session's socket: finished connects send their
    // hello, readable sockets are read.
    void poll_sessions();
    void finish_connect(const SessionRef& ref, short events, std::vector<uint64_t>& failed);
    void receive_from(SessionRef ref);
    // The session's key after routing (a re-key changes it), or none when it closed.
    std::optional<uint64_t> extract_frames(uint64_t key);
    void route_frame(Session& session, uint64_t& key, const FrameHeader& header, const std::string& payload);
    void route_established(Session& session, const FrameHeader& header, const std::string& payload);
    void flush_sends();
    void maintain();

    // Upkeep of the watch lists.
    void watch(Session& session);
    void unwatch(Session& session);
    void list_for_sending(Session& session);
    // Lists the session's timers for `at` when that is earlier than what is listed.
    void schedule(Session& session, double at);
    // Its timers again, after its state or times changed.
    void reschedule(Session& session) { schedule(session, next_due(session)); }
    double next_due(const Session& session) const;
    // The close reason its timers or its state give now (a ping may be queued
    // on the way); empty while it lives on.
    std::string due_close(Session& session);

    [[nodiscard]] bool queue_bytes(Session& session, std::span<const uint8_t> bytes);
    [[nodiscard]] bool queue_frame(Session& session, uint8_t type, uint16_t stream_id, std::string_view payload);
    void mark_for_close(Session& session, const char* reason);
    // Goodbye received or a protocol violation: closed at the end of the tick.
    void end_after_tick(Session& session);

    // Handshake steps.
    void send_auth_hello(Session& session);
    void process_hellos();
    void on_auth_hello(Session& session, const std::string& payload);
    [[nodiscard]] bool send_auth_response(Session& session);
    void on_auth_response(Session& session, const std::string& payload);
    [[nodiscard]] bool send_auth_complete(Session& session);
    // Derives the channel keys and makes the session established; false, with
    // the handshake failed (and reported, which may close the session), for an
    // all-zero shared secret.
    [[nodiscard]] bool open_channel(Session& session, bool initiator, const char* zero_secret_reason);
    void on_auth_complete(Session& session, uint64_t& key, const std::string& payload);
    void rekey_inbound(uint64_t& key);
    void resolve_duplicates(uint64_t node_id);
    // Closes the loser of a duplicate pair with "duplicate_resolved", after
    // an established one handed over what the peer already wrote into it.
    void close_duplicate(uint64_t key);
    void hand_over(Session& loser);
    // One send of what the session has queued, without waiting; false on a
    // write error.
    [[nodiscard]] bool send_queued(Session& session);
    void fail_handshake(Session& session, const char* reason);
    // True (and the handshake failed) when the owner refuses the key of this fingerprint.
    bool refused(Session& session, const std::string& fingerprint);
    void report_auth_failed(const char* sentence);
    void report_established(Session& session);
    bool identity_ready() const { return identity_ != nullptr && identity_->available != 0; }
    [[nodiscard]] bool sign(std::string_view role, const Session& session, std::span<uint8_t, 64> signature) const;

    void log_session(const Session& session, std::string_view text) const;
    void log_handshake(const Session& session, std::string_view text) const;

    SessionLimits limits_;
    RandomSource random_;
    net::SocketHandle listener_;
    uint16_t listen_port_ = 0;
    double clock_ = 0.0;
    SessionCallbacks callbacks_;
    const ChatIdentity* identity_ = nullptr;
    const HandshakeSigner* signer_ = nullptr;
    LocalNode local_;
    SessionMap sessions_;
    uint64_t next_inbound_key_;
    uint64_t next_serial_ = 1;
    bool refusing_inbound_ = false;  // the refusal is logged once per run of refusals

    // When a session's timers are next looked at (a handshake deadline, a
    // keep-alive ping or time-out, a close that is due now).
    struct Deadline {
        double at;
        SessionRef ref;
        bool operator>(const Deadline& other) const { return at > other.at; }
    };

    // Every session's socket, watched by the tick's one poll() and kept as
    // sessions come, go and change keys: an idle tick walks no session.
    net::PollSet watched_;
    std::vector<SessionRef> watched_refs_;  // the session of each poll-set entry
    // Sessions whose auth_hello waits to be answered, sessions with bytes to
    // send, and the timers of all, kept so that a tick looks only at those.
    std::vector<SessionRef> hellos_;
    std::vector<SessionRef> outbox_;
    std::vector<Deadline> deadlines_;  // a heap, earliest first; stale entries are skipped
    size_t total_queued_ = 0;          // bytes in every session's send buffer

    // Scratch kept between ticks so a steady tick does not allocate.
    struct Ready {
        SessionRef ref;
        short events;
        bool connect;  // it was waiting for its connect to finish
    };
    std::vector<Ready> ready_;
    std::vector<SessionRef> scratch_refs_;
    std::array<uint8_t, kReadChunk> read_chunk_{};
};

}  // namespace kelvane::plugin::murmel
