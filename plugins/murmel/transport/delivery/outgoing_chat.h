#pragma once
// What this node says to its peers: chat messages, each kept until the one
// peer it went to acknowledges it and sent again, in the order written, on
// that peer's next session, with the delivery reports the acknowledgements
// bring; and typing notices, best effort. Owns the unacknowledged messages;
// the sessions that carry them are the session manager's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "murmel/protocol/chat_records.h"
#include "murmel/transport/delivery/unacknowledged_messages.h"
#include "murmel/transport/discovery/lan_discovery.h"
#include "murmel/transport/discovery/peer_connections.h"
#include "murmel/transport/session/session_manager.h"
#include "murmel/transport/transport_report_list.h"
#include "murmel/transport/transport_types.h"

namespace kelvane::plugin::murmel {

class OutgoingChat {
public:
    // The capability bit of peers that take typing notices.
    static constexpr uint32_t kTypingCaps = 2;

    // `connections` says which peers are coming back.
    OutgoingChat(SessionManager& sessions, const LanDiscovery& discovery, const PeerConnections& connections,
                 TransportReportList& reports);
    OutgoingChat(const OutgoingChat&) = delete;
    OutgoingChat& operator=(const OutgoingChat&) = delete;

    // See LanTransport::send_chat_message, queue_chat_message,
    // resend_unacknowledged and send_typing; the transport is started.
    SendOutcome send(const ChatMessage& message);
    SendOutcome queue(const ChatMessage& message);
    void resend(const ChatMessage& message);
    void send_typing(const TypingEvent& event);
    // An acknowledgement frame from `node`.
    void on_ack(uint64_t node, const std::string& payload);

    // A session with the peer is established (the session of that serial):
    // its messages may go once more on it, and they go on it alone.
    void begin_session(uint64_t peer, uint64_t session);
    // What an earlier session took with it unacknowledged, and what was
    // written while this one was in its handshake: the first of them, oldest
    // first.
    void send_backlog(uint64_t peer);
    // The peer's established session is lost.
    void end_session(uint64_t peer);
    // The peer was coming back and did not: what was written to it meanwhile
    // and never went is Failed, as if written with no connection at all.
    void not_back(uint64_t peer);
    // What was written to a peer with no established session and never went
    // is Failed, as if written with no connection at all, once no connection
    // with the peer is under way any more or kComingBackSeconds after the
    // first of it was written, unless a session was established by then. A
    // peer coming back has its return's bound instead (not_back). Per tick.
    void end_unconnected_gaps();

    // A session with the peer is established, or one may yet be: see
    // SessionManager::connection_under_way; or the peer is coming back.
    bool connection_under_way(uint64_t peer) const;

    size_t waiting_for(uint64_t peer) const { return unacknowledged_.waiting_for(peer); }
    const UnacknowledgedMessages& unacknowledged() const { return unacknowledged_; }
    // The application hands its stored unacknowledged messages to the next start.
    void clear() {
        unacknowledged_.clear();
        carrying_.clear();
        written_in_gap_.clear();
    }

private:
    // Whether a connection with the message's peer (`established` now, or
    // one under way) can carry it: `sent` with its encoded `payload`, else
    // the outcome reported for it (no connection at all, or too large for a
    // frame).
    SendOutcome admit(const ChatMessage& message, bool established, std::string& payload) const;
    // The message kept for `peer`, which has no established session, waits
    // for one within the bound of end_unconnected_gaps or the peer's return.
    void awaits_session(uint64_t peer, uint64_t message_id);
    // Keeps a message until its peer acknowledges it; `sent_now`: it just
    // went on the peer's current session.
    void await_ack(uint64_t peer, const ChatMessage& message, std::string payload, bool sent_now);
    // Sends up to `limit` of the peer's unacknowledged messages that have not
    // gone on its current session, oldest first.
    void resend_waiting(uint64_t peer, size_t limit);
    // Whether the session the peer's messages go on, the last one reported
    // established, still speaks for it. Reports are handled after the
    // sessions changed: one established and closed again within a read is
    // no session to send on, and a message sent meanwhile on the one that
    // speaks for the peer now would be sent again once that one is reported.
    bool carries(uint64_t peer) const;

    SessionManager& sessions_;
    const LanDiscovery& discovery_;
    const PeerConnections& connections_;
    TransportReportList& reports_;
    UnacknowledgedMessages unacknowledged_;
    std::unordered_map<uint64_t, uint64_t> carrying_;  // peer -> serial of its established session
    // Peers written to with no established session (not coming back), and
    // when on the `elapsed` clock what was written to them fails at the latest.
    std::unordered_map<uint64_t, double> written_in_gap_;
};

}  // namespace kelvane::plugin::murmel
