#include "murmel/transport/session/session_manager.h"

#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"

namespace kelvane::plugin::murmel {

SessionManager::SessionManager(SessionLimits limits, RandomSource random)
    : shared_(limits, events_),
      table_(limits.temporary_key_base),
      sockets_(table_),
      timers_(shared_, table_),
      transitions_(shared_, timers_),
      sender_(shared_, table_, transitions_),
      closer_(shared_, table_, transitions_),
      handshake_(shared_, table_, transitions_, sender_, std::move(random)),
      opener_(shared_, table_, sockets_, timers_, transitions_, handshake_),
      reader_(shared_, table_, closer_),
      keep_alive_(shared_, table_, timers_, sender_, closer_),
      resolver_(shared_, table_, transitions_, sender_, closer_),
      router_(shared_, transitions_, handshake_, keep_alive_) {}

SessionManager::~SessionManager() = default;

void SessionManager::tick(double dt) {
    shared_.clock += dt;
    opener_.accept_pending();
    poll_sessions();
    handshake_.process_hellos();
}

void SessionManager::flush() {
    resolver_.close_handed_over();
    for (uint64_t key : sender_.flush()) closer_.close(key, "write_error");
    keep_alive_.maintain();
}

void SessionManager::poll_sessions() {
    // Reads close sessions (and a resolution re-keys one), which changes the
    // poll set but never the list of ready sockets: each entry is looked up
    // again.
    const std::vector<SessionSockets::Ready>& ready = sockets_.poll();
    if (ready.empty()) return;
    std::vector<uint64_t> failed;
    for (const SessionSockets::Ready& socket : ready) {
        if (socket.connect) opener_.finish_connect(socket.ref, socket.events, failed);
    }
    for (uint64_t key : failed) closer_.close(key, "connect_failed");
    for (const SessionSockets::Ready& socket : ready) {
        if (socket.connect || table_.find_live(socket.ref) == nullptr) continue;
        if (reader_.receive_from(socket.ref, router_) == ReadStop::settle) settle_accepted(socket.ref);
    }
}

void SessionManager::settle_accepted(SessionRef accepted) {
    // Routing has returned, so draining a loser is a read of its own, never
    // one inside a route.
    for (const SessionRef& loser : resolver_.losers_of(accepted)) {
        if (resolver_.hand_over(loser)) static_cast<void>(reader_.drain(loser, router_));
        resolver_.let_go(loser);
    }
    // A settled session routes no handshake message, so its drain never
    // asks to be settled again.
    if (const std::optional<SessionRef> settled = resolver_.settle(accepted))
        static_cast<void>(reader_.drain(*settled, router_));
}

void SessionManager::close_to_reconnect(uint64_t node_id, const std::string& reason) {
    Session* session = table_.find(node_id);
    if (session == nullptr) return;
    // Refused only when the bytes queued across sessions are at their bound:
    // the peer then takes the close for a lost link, as from an older murmel.
    if (session->carries_app_frames())
        static_cast<void>(sender_.queue_frame(*session, FrameType::goodbye, 0, build_goodbye_reconnect()));
    closer_.close_after_sending(node_id, reason);
}

bool SessionManager::send_frame(uint64_t node_id, uint8_t type, uint16_t stream_id, std::string_view payload) {
    Session* session = table_.speaking_for(node_id);
    return session != nullptr && sender_.queue_frame(*session, type, stream_id, payload);
}

bool SessionManager::send_raw_frame(uint64_t node_id, std::span<const uint8_t> frame) {
    Session* session = table_.speaking_for(node_id);
    return session != nullptr && sender_.queue_encoded_frame(*session, frame);
}

void SessionManager::broadcast(uint8_t type, std::string_view payload) {
    table_.for_each([&](Session& session) {
        // Best effort: queue_bytes closes a session whose own buffer is full.
        if (session.carries_app_frames()) static_cast<void>(sender_.queue_frame(session, type, 0, payload));
    });
}

void SessionManager::broadcast_with_caps(uint8_t type, std::string_view payload, uint32_t caps) {
    table_.for_each([&](Session& session) {
        if (session.carries_app_frames() && (session.peer().caps & caps) != 0) {
            static_cast<void>(sender_.queue_frame(session, type, 0, payload));
        }
    });
}

std::shared_ptr<const PeerProof> SessionManager::peer(uint64_t node_id) const {
    const Session* session = table_.speaking_for(node_id);
    return session != nullptr ? session->proof() : nullptr;
}

std::string SessionManager::peer_name(uint64_t node_id) const {
    const Session* session = table_.speaking_for(node_id);
    return session ? session->peer().name : std::string();
}

uint32_t SessionManager::peer_caps(uint64_t node_id) const {
    const Session* session = table_.speaking_for(node_id);
    return session ? session->peer().caps : 0;
}

std::string SessionManager::announced_fingerprint(uint64_t node_id) const {
    const Session* session = table_.speaking_for(node_id);
    return session ? session->peer().announced_fingerprint : std::string();
}

std::string SessionManager::verified_fingerprint(uint64_t node_id) const {
    const Session* session = table_.speaking_for(node_id);
    return session ? session->peer().verified_fingerprint : std::string();
}

std::string SessionManager::peer_public_key_hex(uint64_t node_id) const {
    const Session* session = table_.speaking_for(node_id);
    return session ? session->peer().public_key_hex : std::string();
}

size_t SessionManager::send_buffer_size(uint64_t node_id) const {
    const Session* session = table_.speaking_for(node_id);
    return session ? session->sending().bytes.size() : 0;
}

std::optional<SessionState> SessionManager::session_state(uint64_t key) const {
    const Session* session = table_.find(key);
    if (session == nullptr) return std::nullopt;
    return session->state();
}

void SessionManager::close_all() {
    // The sessions go first: their destructors wipe their keys and close
    // their sockets. No session is reported, and what was not taken yet is
    // dropped; every part that lists sessions empties with the table.
    table_.clear();
    events_.clear();
    opener_.close_listener();
    shared_.clock = 0.0;
}

}  // namespace kelvane::plugin::murmel
