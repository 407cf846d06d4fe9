/*
 * Runs every TCP session of the transport from one thread, driven by tick. Each tick advances the
 * clock, accepts new connections, polls every watched socket once, answers waiting hellos, writes
 * queued bytes and handles due timers, in that order. Sessions live in one map, keyed by node id,
 * or by a key from the reserved temporary range for an accepted connection whose handshake is
 * unfinished. The poll set, outbox, hello queue and deadline heap hold key-and-serial refs, so an
 * entry whose session has since closed or been re-keyed is recognised and skipped. Sending only
 * appends to a send buffer, bounded per session and in total, and flush_sends writes it later. A
 * close asked for while routing is deferred by a deadline at the current clock.
 */
#include "murmel/transport/session_manager.h"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "murmel/protocol/channel.h"
#include "murmel/protocol/frame.h"
#include "murmel/protocol/peer_names.h"
#include "murmel/transport/net/tcp_socket.h"
#include "murmel/transport/session_log.h"
#include "plugin_support/utf8_cut.h"

namespace kelvane::plugin::murmel {
namespace {

// Upper bound in bytes for every debug line; log_session and log_handshake cut longer lines at a
// UTF-8 character boundary.
constexpr size_t kMaxLogLine = 255;

// A view of the same characters as bytes, with no copy, so the span is valid only while the viewed
// string lives.
std::span<const uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

// Temporary keys start at the bottom of the reserved range, and accept_pending moves upward from
// there.
SessionManager::SessionManager(SessionLimits limits, RandomSource random)
    : limits_(limits), random_(std::move(random)), next_inbound_key_(limits.temporary_key_base) {}

SessionManager::~SessionManager() = default;

// On failure listen_port_ reads 0; on success the port is read back from the socket rather than
// taken from the argument.
bool SessionManager::open_listener(uint16_t port, std::string* error) {
    listener_ = net::tcp_listen(port, kListenBacklog, error);
    if (!listener_.valid()) {
        listen_port_ = 0;
        return false;
    }
    listen_port_ = net::local_port(listener_);
    return true;
}

// The order matters. Accepting first puts new connections into this tick's poll. Hellos read by
// the poll are answered in the same tick. Frames queued by routing and by hellos are written
// before maintain runs. Closes marked during routing happen at the end of the tick, and pings
// queued by maintain are written on the next tick.
void SessionManager::tick(double dt) {
    clock_ += dt;
    accept_pending();
    poll_sessions();
    process_hellos();
    flush_sends();
    maintain();
}

// Null when the key is gone or now holds a newer session: a ref {7, serial 3} against a session
// under key 7 with serial 5 gives null.
Session* SessionManager::find_live(const SessionRef& ref) {
    auto it = sessions_.find(ref.key);
    if (it == sessions_.end() || it->second.serial != ref.serial) return nullptr;
    return &it->second;
}

const Session* SessionManager::find_established(uint64_t node_id) const {
    auto it = sessions_.find(node_id);
    if (it == sessions_.end()) return nullptr;
    if (carries_app_frames(it->second.state)) return &it->second;
    // The connection kept for the peer is still in its handshake: one that
    // lost the tie to it speaks for the peer while it hands over what it holds.
    for (const auto& [key, session] : sessions_) {
        if (session.state == SessionState::handing_over && session.node_id == node_id) return &session;
    }
    return nullptr;
}

Session* SessionManager::find_established(uint64_t node_id) {
    return const_cast<Session*>(std::as_const(*this).find_established(node_id));
}

// Every timestamp starts at the current clock, so the handshake time-out counts from creation. The
// first deadline is listed before the caller sets the state, and every handshake state gives
// started_at plus the handshake timeout. A fresh serial makes each older ref to this key stale.
Session& SessionManager::create_session(uint64_t key) {
    Session& session = sessions_.try_emplace(key).first->second;
    session.key = key;
    session.serial = next_serial_++;
    session.last_send = clock_;
    session.last_recv = clock_;
    session.started_at = clock_;
    reschedule(session);
    return session;
}

// A socket still connecting waits to become writable, and every other socket waits to become
// readable. watched_refs_ must stay parallel to the poll-set entries, index for index.
void SessionManager::watch(Session& session) {
    session.watch_slot = watched_.add(session.socket, session.state == SessionState::connecting ? POLLOUT : POLLIN);
    watched_refs_.push_back({session.key, session.serial});
}

// The refs fill the hole with the last entry, which the poll set's remove must mirror. For
// example, removing slot 0 of three moves entry 2 into slot 0, and that session's watch_slot
// becomes 0. A session already unwatched (SIZE_MAX) returns at once.
void SessionManager::unwatch(Session& session) {
    const size_t slot = session.watch_slot;
    if (slot >= watched_refs_.size()) return;
    session.watch_slot = SIZE_MAX;
    watched_.remove(slot);
    if (slot + 1 != watched_refs_.size()) {
        watched_refs_[slot] = watched_refs_.back();
        if (Session* moved = find_live(watched_refs_[slot])) moved->watch_slot = slot;
    }
    watched_refs_.pop_back();
}

// The in_outbox flag keeps a session listed once, however many frames it queues before the next
// flush.
void SessionManager::list_for_sending(Session& session) {
    if (session.in_outbox) return;
    session.in_outbox = true;
    outbox_.push_back({session.key, session.serial});
}

// Only an earlier time is listed. With a deadline of 10, scheduling 12 does nothing, while
// scheduling 8 pushes a new entry. The entry at 10 then no longer equals session.deadline, and
// maintain skips it.
void SessionManager::schedule(Session& session, double at) {
    if (!(at < session.deadline)) return;
    // The entry listed before stays in the heap and is skipped when it comes up.
    session.deadline = at;
    deadlines_.push_back({at, {session.key, session.serial}});
    std::push_heap(deadlines_.begin(), deadlines_.end(), std::greater<>());
}

// For an open channel, with last_recv 100, timeout 30, last_send 110 and interval 10, this gives
// min(130, 120) = 120. While a ping is outstanding it gives only 130, since no second ping is
// sent.
double SessionManager::next_due(const Session& session) const {
    if (!session.close_reason.empty()) return clock_;
    switch (session.state) {
        case SessionState::auth_failed:
        case SessionState::goodbye_received:
            return clock_;
        case SessionState::established:
        case SessionState::handing_over: {
            const double timeout = session.last_recv + limits_.keepalive_timeout;
            if (session.ping_outstanding) return timeout;
            return std::min(timeout, session.last_send + limits_.keepalive_interval);
        }
        case SessionState::connecting:
        case SessionState::awaiting_hello:
        case SessionState::hello_sent:
        case SessionState::response_sent:
            break;
    }
    return session.started_at + limits_.handshake_timeout;
}

// At most kAcceptsPerTick connections are taken per tick, so a burst of connects cannot hold up
// the rest of the tick.
void SessionManager::accept_pending() {
    if (!listener_.valid()) return;
    for (int i = 0; i < kAcceptsPerTick; ++i) {
        auto accepted = net::tcp_accept(listener_);
        if (!accepted) break;
        // Connections that never finish their handshake must not pile up:
        // past the bound a new one is closed as soon as it is taken.
        if (pending_inbound() >= limits_.max_pending_inbound) {
            if (!refusing_inbound_ && callbacks_.on_debug_log) {
                callbacks_.on_debug_log("inbound_refused pending=" + std::to_string(limits_.max_pending_inbound));
            }
            // The flag is cleared by the next accepted connection, so each run of refusals is
            // logged once.
            refusing_inbound_ = true;
            continue;
        }
        refusing_inbound_ = false;
        // Temporary keys come from a range no verified node id may take, so
        // the only way to collide is with an older temporary key still in use.
        uint64_t key = next_inbound_key_;
        // Skips keys in use and wraps from UINT64_MAX back to the base. If base+2 is taken, for
        // example, the search goes on to base+3.
        while (sessions_.count(key) != 0 || key < limits_.temporary_key_base) {
            key = (key == UINT64_MAX) ? limits_.temporary_key_base : key + 1;
        }
        // The next search starts just past the key taken, so recently freed keys are not reused at
        // once.
        next_inbound_key_ = (key == UINT64_MAX) ? limits_.temporary_key_base : key + 1;

        Session& session = create_session(key);
        session.socket = std::move(accepted->socket);
        session.peer_ip = std::move(accepted->peer_ip);
        session.state = SessionState::awaiting_hello;
        session.temporary_key = true;
        watch(session);
        log_session(session, "inbound_accepted");
    }
}

void SessionManager::connect(const std::string& ip, uint16_t port, uint64_t node_id) {
    // Outbound sessions are keyed by the node id, so a node that already has a session, in any
    // state, is not dialled again.
    if (sessions_.count(node_id) != 0) return;
    // Such an id could never pass the handshake, and as a key it could take
    // the place of an accepted connection's temporary key.
    if (is_reserved_node_id(node_id)) {
        if (callbacks_.on_debug_log) callbacks_.on_debug_log("connect refused: reserved node id 0x" + hex_u64(node_id));
        return;
    }
    auto started = net::tcp_connect_start(ip, port);
    // A failed start leaves no session behind. Any other status goes to connecting and waits for
    // the socket to become writable.
    if (started.status == net::ConnectStatus::failed) return;

    Session& session = create_session(node_id);
    session.socket = std::move(started.socket);
    session.node_id = node_id;
    session.peer_ip = ip;
    session.peer_port = port;
    session.state = SessionState::connecting;
    watch(session);
    log_session(session, "connect_started");
}

void SessionManager::poll_sessions() {
    if (watched_.size() == 0) return;
    // One readiness query for every connection; only sockets with something
    // to report are looked at, so idle sessions cost no system call and no
    // visit each.
    watched_.poll_now();
    // The ready list is a snapshot of this poll; sessions it names are looked up again by ref
    // before use.
    ready_.clear();
    for (size_t i = 0; i < watched_.size(); ++i) {
        const short events = watched_.ready(i);
        // connect records that the entry was watched for POLLOUT, meaning it was still connecting
        // when polled.
        if (events != 0) ready_.push_back({watched_refs_[i], events, watched_.events(i) == POLLOUT});
    }
    if (ready_.empty()) return;

    // Callbacks run from here may add or close sessions, which changes the
    // poll set but never ready_: each entry is looked up again.
    std::vector<uint64_t> failed;
    for (const Ready& ready : ready_) {
        if (ready.connect) finish_connect(ready.ref, ready.events, failed);
    }
    for (uint64_t key : failed) close_session(key, "connect_failed");
    // Entries flagged connect are skipped here, so a connect finished in this pass is first read
    // on the next poll.
    for (const Ready& ready : ready_) {
        if (!ready.connect && find_live(ready.ref) != nullptr) receive_from(ready.ref);
    }
}

// Poll's error, hang-up and invalid flags fail the connect, as does a writable socket that reports
// a pending error. A writable socket with no error starts the handshake. With neither, the session
// stays connecting until the next poll or its handshake time-out.
void SessionManager::finish_connect(const SessionRef& ref, short events, std::vector<uint64_t>& failed) {
    Session* session = find_live(ref);
    if (session == nullptr || session->state != SessionState::connecting) return;
    const bool error = (events & (POLLERR | POLLHUP | POLLNVAL)) != 0 ||
                       ((events & POLLOUT) != 0 && net::pending_socket_error(session->socket) != 0);
    if (error) {
        log_session(*session, "connect_failed");
        failed.push_back(ref.key);
    } else if ((events & POLLOUT) != 0) {
        session->state = SessionState::hello_sent;
        // The dialling side now waits for the auth_response, so the socket is watched for reading.
        watched_.set_events(session->watch_slot, POLLIN);
        send_auth_hello(*session);
        log_session(*session, "auth_hello_sent");
    }
}

// Reads chunk by chunk until the socket would block, closes or fails, or until kReadBudget bytes
// are read. With 4096-byte chunks that is at most 128 full reads. Frames are taken out after every
// chunk, so the receive buffer holds at most one partial frame plus one chunk.
void SessionManager::receive_from(SessionRef ref) {
    for (size_t read = 0; read < kReadBudget;) {
        Session* session = find_live(ref);
        if (session == nullptr) return;
        // A session marked for closing reads nothing more.
        if (session->state == SessionState::auth_failed || session->state == SessionState::goodbye_received) return;
        const auto result = net::socket_receive(session->socket, read_chunk_.data(), read_chunk_.size());
        switch (result.status) {
            case net::IoStatus::done: {
                // Only the bytes actually received are appended; last_recv feeds the keep-alive
                // time-out.
                session->recv_buffer.append({read_chunk_.data(), result.bytes});
                session->last_recv = clock_;
                read += result.bytes;
                // Routing may close the session or re-key it (a finished
                // inbound handshake): go on under the key it has now.
                const auto key = extract_frames(ref.key);
                if (!key) return;
                ref.key = *key;
                break;
            }
            case net::IoStatus::closed:
                close_session(ref.key, "remote_close");
                return;
            case net::IoStatus::failed:
                close_session(ref.key, "socket_error");
                return;
            case net::IoStatus::would_block:
                return;
        }
    }
}

// Takes out every complete frame the buffer holds and returns the key once only a partial frame is
// left. After each frame the session is looked up by its current key together with the serial
// taken at the start.
std::optional<uint64_t> SessionManager::extract_frames(uint64_t key) {
    auto it = sessions_.find(key);
    if (it == sessions_.end()) return std::nullopt;
    Session* session = &it->second;
    const uint64_t serial = session->serial;
    std::string payload;
    for (;;) {
        FrameView view;
        switch (extract_frame(session->recv_buffer.view(), view)) {
            case FrameExtract::incomplete:
                return key;
            case FrameExtract::bad_magic:
                close_session(key, "bad_magic");
                return std::nullopt;
            case FrameExtract::oversized_payload:
                close_session(key, "oversized_payload");
                return std::nullopt;
            case FrameExtract::frame:
                break;
        }
        const FrameHeader header = view.header;
        // The payload is copied before consume, because the view points into the receive buffer
        // that consume changes.
        payload.assign(reinterpret_cast<const char*>(view.payload.data()), view.payload.size());
        session->recv_buffer.consume(view.frame_size);
        // Routing may re-key the session (a finished inbound handshake) and
        // callbacks may close it: look it up again under its current key.
        route_frame(*session, key, header, payload);
        session = find_live({key, serial});
        if (session == nullptr) return std::nullopt;
    }
}

// A frame not expected in the current state is dropped without closing the session. A hello is
// stored for process_hellos. The session is listed only when no hello was stored yet, so a second
// hello before processing replaces the payload without listing it twice.
void SessionManager::route_frame(Session& session, uint64_t& key, const FrameHeader& header,
                                 const std::string& payload) {
    switch (session.state) {
        case SessionState::awaiting_hello:
            if (header.type == FrameType::auth_hello) {
                if (session.pending_hello.empty()) hellos_.push_back({session.key, session.serial});
                session.pending_hello = payload;
            }
            break;
        case SessionState::hello_sent:
            if (header.type == FrameType::auth_response) on_auth_response(session, payload);
            break;
        case SessionState::response_sent:
            if (header.type == FrameType::auth_complete) on_auth_complete(session, key, payload);
            break;
        case SessionState::established:
        case SessionState::handing_over:
            route_established(session, header, payload);
            break;
        case SessionState::connecting:
        case SessionState::auth_failed:
        case SessionState::goodbye_received:
            break;
    }
}

void SessionManager::route_established(Session& session, const FrameHeader& header, const std::string& payload) {
    switch (header.type) {
        case FrameType::ping:
            // A peer that pings and never reads gets one pong until it takes
            // it: a queue of unanswered pongs would grow with every ping.
            if (session.bytes_sent < session.pong_end) return;
            if (queue_frame(session, FrameType::pong, 0, {})) session.pong_end = session.bytes_queued;
            return;
        case FrameType::pong:
            // With the ping answered, reschedule can list the earlier keep-alive interval time
            // again.
            session.ping_outstanding = false;
            reschedule(session);
            return;
        case FrameType::goodbye:
            end_after_tick(session);
            return;
        case FrameType::sealed: {
            OpenedAppFrame opened;
            // An envelope that does not open under the channel keys is a violation and ends the
            // session.
            if (!open_envelope(session.channel, as_bytes(payload), opened)) {
                log_session(session, "protocol_violation bad_envelope");
                end_after_tick(session);
                return;
            }
            // See hand_over: no transfer starts or goes on over a connection
            // closing as a duplicate.
            if (session.state == SessionState::handing_over && is_transfer_frame_type(opened.type)) return;
            if (callbacks_.on_app_frame) {
                // The opened payload is copied into a string for the callback.
                const std::string plain(opened.payload.begin(), opened.payload.end());
                callbacks_.on_app_frame(session.node_id, opened.type, opened.stream_id, plain);
            }
            return;
        }
        default:
            // A frame of an unknown type that is not an application type is ignored.
            if (is_app_frame_type(header.type)) {
                // Application frames travel only sealed.
                log_session(session, "protocol_violation clear_app_frame");
                end_after_tick(session);
            }
            return;
    }
}

// Makes one send call. A partial write consumes only the bytes sent, and would_block keeps
// everything. A socket still connecting keeps its bytes until its connect is finished.
bool SessionManager::send_queued(Session& session) {
    if (session.send_buffer.empty() || session.state == SessionState::connecting) return true;
    const auto result = net::socket_send(session.socket, session.send_buffer.data(), session.send_buffer.size());
    if (result.status == net::IoStatus::done) {
        session.send_buffer.consume(result.bytes);
        total_queued_ -= result.bytes;
        session.bytes_sent += result.bytes;
        session.last_send = clock_;
    }
    return result.status != net::IoStatus::failed;
}

void SessionManager::flush_sends() {
    if (outbox_.empty()) return;
    scratch_refs_.clear();
    // The swap empties outbox_, so only sessions with bytes left after this pass are listed again.
    std::swap(scratch_refs_, outbox_);
    std::vector<uint64_t> broken;
    for (const SessionRef& ref : scratch_refs_) {
        Session* session = find_live(ref);
        // Gone, or listed again under the key a finished handshake gave it.
        if (session == nullptr) continue;
        if (!send_queued(*session)) broken.push_back(ref.key);
        if (session->send_buffer.empty()) {
            session->in_outbox = false;
        } else {
            outbox_.push_back(ref);
        }
    }
    // Broken sessions are closed after the pass. One that was listed again is skipped later
    // because its ref no longer matches.
    for (uint64_t key : broken) close_session(key, "write_error");
}

void SessionManager::maintain() {
    // Entries come up in time order; one whose session was closed, re-keyed
    // or listed for another time since is skipped.
    scratch_refs_.clear();
    // Pops every entry due at or before the current clock, earliest first.
    while (!deadlines_.empty() && deadlines_.front().at <= clock_) {
        std::pop_heap(deadlines_.begin(), deadlines_.end(), std::greater<>());
        const Deadline due = deadlines_.back();
        deadlines_.pop_back();
        Session* session = find_live(due.ref);
        if (session == nullptr || due.at != session->deadline) continue;
        // Clearing the deadline lets the reschedule below list any time at all.
        session->deadline = HUGE_VAL;
        const std::string reason = due_close(*session);
        if (!reason.empty()) {
            close_session(due.ref.key, reason);
            continue;
        }
        // A timer at its very limit fires only once the clock is past it:
        // looked at again next tick, not again in this one.
        if (next_due(*session) <= clock_) {
            // Rescheduling here would push an entry at or before the clock, and the while loop
            // would pop it again at once.
            scratch_refs_.push_back(due.ref);
        } else {
            reschedule(*session);
        }
    }
    for (const SessionRef& ref : scratch_refs_) {
        if (Session* session = find_live(ref)) reschedule(*session);
    }
}

// A close reason already set wins over every state check. Take interval 10 and timeout 30: a peer
// silent for more than 30 s is closed, and more than 10 s after the last send a ping is queued. A
// ping that cannot be queued leaves the flag unset, so it is tried again at the next due time.
std::string SessionManager::due_close(Session& session) {
    if (session.close_reason.empty()) {
        switch (session.state) {
            case SessionState::auth_failed:
                return "auth_failed";
            case SessionState::goodbye_received:
                return "goodbye_received";
            case SessionState::established:
            case SessionState::handing_over:
                if (clock_ - session.last_recv > limits_.keepalive_timeout) return "keepalive_timeout";
                // One ping at a time: a peer that does not drain its socket
                // must not make a ping pile up on every tick.
                if (clock_ - session.last_send > limits_.keepalive_interval && !session.ping_outstanding) {
                    if (queue_frame(session, FrameType::ping, 0, {})) session.ping_outstanding = true;
                }
                break;
            case SessionState::connecting:
            case SessionState::awaiting_hello:
            case SessionState::hello_sent:
            case SessionState::response_sent:
                // The connecting state is included, so a connect that never finishes also ends as
                // auth_timeout.
                if (clock_ - session.started_at > limits_.handshake_timeout) return "auth_timeout";
                break;
        }
    }
    return session.close_reason;
}

// Going over the per-session limit marks the session for closing. With a limit of 1000 and 900
// queued, adding 200 does that. Going over the total limit only refuses these bytes and leaves the
// session open.
bool SessionManager::queue_bytes(Session& session, std::span<const uint8_t> bytes) {
    if (session.send_buffer.size() + bytes.size() > limits_.max_send_buffer) {
        mark_for_close(session, "send_buffer_full");
        return false;
    }
    if (total_queued_ + bytes.size() > limits_.max_total_send_buffer) return false;
    session.send_buffer.append(bytes);
    total_queued_ += bytes.size();
    session.bytes_queued += bytes.size();
    list_for_sending(session);
    return true;
}

// Application types travel sealed and need an open channel, and are refused without one. The frame
// is encoded with its header and then sealed whole.
bool SessionManager::queue_frame(Session& session, uint8_t type, uint16_t stream_id, std::string_view payload) {
    const bool sealed = is_app_frame_type(type);
    if (sealed && session.channel.established == 0) return false;
    // A payload the peer would refuse ends the whole session there; refuse
    // the one frame here instead.
    if (sealed ? !fits_sealed_frame(payload.size()) : payload.size() > kMaxFramePayload) return false;
    Bytes frame = encode_frame_with_stream(type, stream_id, as_bytes(payload));
    if (sealed) frame = seal_app_frame(session.channel, frame);
    return queue_bytes(session, frame);
}

void SessionManager::mark_for_close(Session& session, const char* reason) {
    // The first reason is kept, so a later mark does not replace the cause logged at close.
    if (session.close_reason.empty()) session.close_reason = reason;
    // Nothing more is sent or routed on it; it goes at the end of the tick.
    end_after_tick(session);
}

// In the goodbye_received state nothing more is read or routed. A deadline at the current clock
// makes this tick's maintain close the session.
void SessionManager::end_after_tick(Session& session) {
    session.state = SessionState::goodbye_received;
    schedule(session, clock_);
}

bool SessionManager::is_established(uint64_t node_id) const {
    return find_established(node_id) != nullptr;
}

bool SessionManager::connection_under_way(uint64_t node_id, const std::string& address) const {
    if (sessions_.count(node_id) != 0) return true;
    for (const auto& [key, session] : sessions_) {
        // Sessions under verified keys were already matched by the count above; only accepted
        // handshakes still under a temporary key are looked at here.
        if (!session.temporary_key) continue;
        if (session.state == SessionState::response_sent && session.pending_node_id == node_id) return true;
        if (session.state == SessionState::awaiting_hello && !address.empty() && session.peer_ip == address)
            return true;
    }
    return false;
}

size_t SessionManager::count_established() const {
    size_t count = 0;
    for (const auto& [key, session] : sessions_) {
        if (carries_app_frames(session.state)) ++count;
    }
    return count;
}

// The key may be a temporary one, so this also answers for accepted connections still in their
// handshake.
std::optional<SessionState> SessionManager::session_state(uint64_t key) const {
    auto it = sessions_.find(key);
    if (it == sessions_.end()) return std::nullopt;
    return it->second.state;
}

// The key is a temporary one for an accepted connection still in its handshake. on_closed receives
// both the key and the node id the session held.
void SessionManager::close_session(uint64_t node_id, const std::string& reason_in) {
    auto it = sessions_.find(node_id);
    if (it == sessions_.end()) return;
    const std::string reason = reason_in;  // may refer into the session itself
    Session& session = it->second;
    log_session(session, "session_closed reason=" + reason);
    const uint64_t peer = session.node_id;
    const bool was_reported = session.reported_established;
    unwatch(session);
    // Unsent bytes leave the total, which stays equal to the sum of every send buffer.
    total_queued_ -= session.send_buffer.size();
    // The session's destructor wipes the handshake material and the channel
    // keys and closes the socket.
    sessions_.erase(it);
    // The callbacks run after the erase, so they may open or close other sessions without touching
    // this one.
    if (callbacks_.on_closed) callbacks_.on_closed(node_id, peer, reason);
    // Lost pairs with established: every session reported established is
    // reported lost once, whatever state it was closed in.
    if (was_reported && callbacks_.on_lost) callbacks_.on_lost(peer);
}

bool SessionManager::send_frame_to(uint64_t node_id, uint8_t type, std::string_view payload) {
    // Stream 0.
    return send_frame(node_id, type, 0, payload);
}

bool SessionManager::send_frame(uint64_t node_id, uint8_t type, uint16_t stream_id, std::string_view payload) {
    // Goes to the session find_established picks, which may be a losing duplicate handing over.
    Session* session = find_established(node_id);
    if (session == nullptr) return false;
    return queue_frame(*session, type, stream_id, payload);
}

bool SessionManager::send_raw_frame(uint64_t node_id, std::span<const uint8_t> frame) {
    Session* session = find_established(node_id);
    if (session == nullptr) return false;
    FrameHeader header;
    // When the bytes begin with a decodable header of an application type, the whole frame is
    // sealed, with the same payload bound queue_frame checks. Any other bytes are queued exactly
    // as given.
    if (frame.size() >= kFrameHeaderSize && FrameHeader::decode(frame.data(), header) &&
        is_app_frame_type(header.type)) {
        if (!fits_sealed_frame(frame.size() - kFrameHeaderSize)) return false;
        return queue_bytes(*session, seal_app_frame(session->channel, frame));
    }
    return queue_bytes(*session, frame);
}

void SessionManager::broadcast(uint8_t type, std::string_view payload) {
    for (auto& [key, session] : sessions_) {
        // Best effort: queue_bytes closes a session whose own buffer is full.
        if (carries_app_frames(session.state)) static_cast<void>(queue_frame(session, type, 0, payload));
    }
}

void SessionManager::broadcast_with_caps(uint8_t type, std::string_view payload, uint32_t caps) {
    for (auto& [key, session] : sessions_) {
        // Any common bit is enough: caps 0b0110 against a session's 0b0010 sends.
        if (carries_app_frames(session.state) && (session.caps & caps) != 0) {
            static_cast<void>(queue_frame(session, type, 0, payload));
        }
    }
}

size_t SessionManager::send_buffer_size(uint64_t node_id) const {
    const Session* session = find_established(node_id);
    // A session reached through find_established is the one counted, including a handing-over
    // duplicate.
    return session ? session->send_buffer.size() : 0;
}

size_t SessionManager::queued_bytes() const {
    return total_queued_;
}

std::vector<int> SessionManager::session_sockets() const {
    std::vector<int> fds;
    fds.reserve(sessions_.size());
    for (const auto& [key, session] : sessions_) {
        if (session.socket.valid()) fds.push_back(session.socket.get());
    }
    return fds;
}

size_t SessionManager::pending_inbound() const {
    size_t count = 0;
    for (const auto& [key, session] : sessions_) {
        if (session.temporary_key) ++count;
    }
    return count;
}

uint32_t SessionManager::peer_caps(uint64_t node_id) const {
    const Session* session = find_established(node_id);
    return session ? session->caps : 0;
}

std::string SessionManager::peer_name(uint64_t node_id) const {
    const Session* session = find_established(node_id);
    return session ? session->peer_name : std::string();
}

std::string SessionManager::announced_fingerprint(uint64_t node_id) const {
    const Session* session = find_established(node_id);
    return session ? session->announced_fingerprint : std::string();
}

std::string SessionManager::verified_fingerprint(uint64_t node_id) const {
    const Session* session = find_established(node_id);
    return session ? session->verified_fingerprint : std::string();
}

std::string SessionManager::peer_public_key_hex(uint64_t node_id) const {
    const Session* session = find_established(node_id);
    return session ? session->public_key_hex : std::string();
}

void SessionManager::close_all() {
    // Sessions are dropped without on_closed or on_lost, and their destructors close the sockets.
    sessions_.clear();
    watched_.clear();
    watched_refs_.clear();
    hellos_.clear();
    outbox_.clear();
    deadlines_.clear();
    total_queued_ = 0;
    listener_.close();
    listen_port_ = 0;
    // The clock starts again from 0, so deadlines from before could not be compared with it;
    // deadlines_ is cleared above.
    clock_ = 0.0;
}

void SessionManager::log_session(const Session& session, std::string_view text) const {
    if (!callbacks_.on_debug_log) return;
    // The line has the form "[sess=0x<key>][peer=<ip or ?>:<port>] text" and is cut to kMaxLogLine
    // bytes.
    std::string line = "[sess=0x" + hex_u64(session.key) + "][peer=";
    line += session.peer_ip.empty() ? std::string("?") : session.peer_ip;
    line += ':';
    line += std::to_string(session.peer_port);
    line += "] ";
    line += text;
    line.resize(kelvane::utf8_cut_length(line, kMaxLogLine));
    callbacks_.on_debug_log(line);
}

void SessionManager::log_handshake(const Session& session, std::string_view text) const {
    if (!callbacks_.on_debug_log) return;
    // Unlike log_session, the line carries neither the session key nor the port.
    std::string line = "[peer=" + session.peer_ip;
    line += text;
    // The text may carry what an unauthenticated peer sent (its name).
    line.resize(kelvane::utf8_cut_length(line, kMaxLogLine));
    callbacks_.on_debug_log(line);
}

}  // namespace kelvane::plugin::murmel
