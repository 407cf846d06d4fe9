#pragma once
// One TCP connection between two murmel peers, from the first connect or
// accept to its close. It owns its state: the state, the close reason and
// the channel change only through the transitions below, each named for
// what happened. What the manager's parts keep in it are records, each
// written by its one owner (session_records.h).

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>

#include "murmel/protocol/bytes.h"
#include "murmel/protocol/channel.h"
#include "murmel/transport/net/socket_handle.h"
#include "murmel/transport/session/session_limits.h"
#include "murmel/transport/session/session_records.h"
#include "murmel/transport/session/session_state.h"

namespace kelvane::plugin::murmel {

class FrameReader;
class KeepAlive;
class SessionHandshake;
class SessionSender;
class SessionSockets;
class SessionTable;
class SessionTimers;
class SessionTransitions;
struct SessionShared;

// A session as seen when it was listed: its key and its serial, so a session
// closed (or replaced under the same key) since is not taken for it.
struct SessionRef {
    uint64_t key;
    uint64_t serial;
};

// Where a session's socket came from: a dial to a peer that announced
// itself, or the listener.
struct SessionOrigin {
    net::SocketHandle socket;
    std::string ip;
    uint16_t port = 0;     // dialled: the port dialled
    uint64_t node_id = 0;  // dialled: the node id the peer announced
};

class Session {
public:
    // Made by the table, under `key`, its times started at `clock`, in its
    // first state: connecting when dialled, awaiting_hello when accepted (an
    // accepted one has a temporary key until its handshake names the peer).
    Session(OwnerKey<SessionTable>, uint64_t key, uint64_t serial, double clock, SessionState first,
            SessionOrigin origin);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    uint64_t key() const { return key_; }
    uint64_t serial() const { return serial_; }  // unique per session object, never reused
    SessionRef ref() const { return {key_, serial_}; }
    // Accepted and not yet keyed by its verified node id.
    bool temporary_key() const { return temporary_key_; }
    // Now under its verified node id.
    void rekeyed(OwnerKey<SessionTable>, uint64_t key);

    const net::SocketHandle& socket() const { return socket_; }
    const std::string& peer_ip() const { return peer_ip_; }
    double started_at() const { return started_at_; }  // start of the handshake deadline

    SessionState state() const { return state_; }
    bool carries_app_frames() const { return murmel::carries_app_frames(state_); }
    // Set: closed with this reason at the end of the tick.
    const std::string& close_reason() const { return close_reason_; }
    // Closing: closed at this time even with bytes still queued.
    double closes_by() const { return closes_by_; }
    // It was reported established: its close is the peer's loss too.
    bool reported_established() const { return reported_established_; }
    void established_reported(OwnerKey<SessionShared>) { reported_established_ = true; }

    // The transitions, the one place its state changes. Each names the
    // states it starts from; from any other it changes nothing and returns
    // false. Only SessionTransitions takes them, so that each state change
    // comes with the session's next deadline and a refused one is logged.
    // connecting -> hello_sent: its connect finished, its hello goes.
    [[nodiscard]] bool connect_finished(OwnerKey<SessionTransitions>);
    // awaiting_hello -> response_sent: the peer's hello is answered.
    [[nodiscard]] bool hello_answered(OwnerKey<SessionTransitions>);
    // hello_sent or response_sent -> established: the handshake held and the
    // channel opens with these keys (the send key, then the receive key);
    // what the handshake proved of the peer is fixed from now on (proof).
    [[nodiscard]] bool open_channel(OwnerKey<SessionTransitions>, std::span<const uint8_t, 64> keys);
    // awaiting_hello, hello_sent or response_sent -> auth_failed: its
    // handshake failed; it closes at the end of the tick.
    [[nodiscard]] bool handshake_failed(OwnerKey<SessionTransitions>);
    // established or handing_over -> goodbye_received: the peer said goodbye
    // or broke the protocol; nothing more is sent or routed, and it closes
    // at the end of the tick.
    [[nodiscard]] bool end_after_tick(OwnerKey<SessionTransitions>);
    // Any state but auth_failed and closing -> goodbye_received, closing at
    // the end of the tick with `reason`. One already marked so keeps the
    // first reason given.
    [[nodiscard]] bool mark_for_close(OwnerKey<SessionTransitions>, const char* reason);
    // established -> handing_over: it lost the tie to another connection of
    // its peer and hands over what the peer already wrote into it.
    [[nodiscard]] bool hand_over(OwnerKey<SessionTransitions>);
    // Any state not ending already (connecting, awaiting_hello, hello_sent,
    // response_sent, established, handing_over) -> closing: ended on purpose
    // with `reason`; nothing more is read, routed or queued on it, and it
    // closes once what it queued went, at `closes_by` at the latest.
    [[nodiscard]] bool begin_closing(OwnerKey<SessionTransitions>, const std::string& reason, double closes_by);

    // Its channel, open from open_channel on.
    bool channel_open() const { return channel_.established != 0; }
    // An encoded application frame sealed into an envelope frame (see seal_app_frame).
    Bytes seal(std::span<const uint8_t> app_frame) { return seal_app_frame(channel_, app_frame); }
    // See open_envelope.
    [[nodiscard]] bool open(std::span<const uint8_t> envelope, OpenedAppFrame& out) {
        return open_envelope(channel_, envelope, out);
    }

    // What its handshake proved of the peer, shared with the reports that
    // name it; null until the channel opens.
    const std::shared_ptr<const PeerProof>& proof() const { return proof_; }

    // The parts' records: read by anyone, written by the owner that shows its key.
    const PeerFacts& peer() const { return peer_; }
    PeerFacts& peer(OwnerKey<SessionHandshake>) { return peer_; }
    const HandshakeSecrets& handshake() const { return handshake_; }
    HandshakeSecrets& handshake(OwnerKey<SessionHandshake>) { return handshake_; }
    const SendQueue& sending() const { return sending_; }
    SendQueue& sending(OwnerKey<SessionSender>) { return sending_; }
    const ReceiveQueue& receiving() const { return receiving_; }
    ReceiveQueue& receiving(OwnerKey<FrameReader>) { return receiving_; }
    const PingState& pings() const { return pings_; }
    PingState& pings(OwnerKey<KeepAlive>) { return pings_; }
    PollEntry& poll_entry(OwnerKey<SessionSockets>) { return poll_entry_; }
    TimerEntry& timer(OwnerKey<SessionTimers>) { return timer_; }

private:
    // To `to` when its state is one of `from`.
    bool move(std::initializer_list<SessionState> from, SessionState to);

    uint64_t key_;
    const uint64_t serial_;
    bool temporary_key_;
    const double started_at_;
    const net::SocketHandle socket_;
    const std::string peer_ip_;

    SessionState state_;
    std::string close_reason_;
    double closes_by_ = HUGE_VAL;
    bool reported_established_ = false;
    ChannelState channel_;
    std::shared_ptr<const PeerProof> proof_;

    PeerFacts peer_;
    HandshakeSecrets handshake_;
    SendQueue sending_;
    ReceiveQueue receiving_;
    PingState pings_;
    PollEntry poll_entry_;
    TimerEntry timer_;
};

}  // namespace kelvane::plugin::murmel
