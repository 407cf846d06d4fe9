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
      router_(shared_, transitions_, handshake_, keep_alive_),
      reads_(table_, sockets_, opener_, closer_, reader_, resolver_, router_) {}

SessionManager::~SessionManager() = default;

void SessionManager::tick(double dt) {
    shared_.clock += dt;
    opener_.accept_pending();
    reads_.read_ready();
    handshake_.process_hellos();
}

void SessionManager::flush() {
    resolver_.close_handed_over();
    for (uint64_t key : sender_.flush()) closer_.close(key, "write_error");
    keep_alive_.maintain();
}

void SessionManager::close_to_reconnect(uint64_t node_id, const std::string& reason) {
    Session* session = table_.find(node_id);
    if (session == nullptr) return;
    // Refused only when the bytes queued across sessions are at their bound:
    // the peer then takes the close for a lost link, as from an older murmel.
    if (session->carries_app_frames())
        static_cast<void>(sender_.queue_frame(*session, FrameType::goodbye, 0, build_goodbye_reconnect()));
    // The peer learns of the end in this write phase, as the reconnect that
    // follows at once expects: what the session holds goes before the goodbye.
    sender_.let_go(*session);
    closer_.close_after_sending(node_id, reason);
}

bool SessionManager::send_frame(uint64_t node_id, uint8_t type, uint16_t stream_id, std::string_view payload) {
    Session* session = table_.speaking_for(node_id);
    return session != nullptr && sender_.queue_frame(*session, type, stream_id, payload);
}

bool SessionManager::send_frame_held(uint64_t node_id, uint8_t type, uint16_t stream_id, std::string_view payload) {
    Session* session = table_.speaking_for(node_id);
    return session != nullptr && sender_.queue_frame_held(*session, type, stream_id, payload);
}

void SessionManager::release_held() {
    for (uint64_t key : sender_.release_held()) closer_.close(key, "write_error");
}

bool SessionManager::send_raw_frame(uint64_t node_id, std::span<const uint8_t> frame) {
    Session* session = table_.speaking_for(node_id);
    return session != nullptr && sender_.queue_encoded_frame(*session, frame);
}

std::shared_ptr<const PeerProof> SessionManager::peer(uint64_t node_id) const {
    const Session* session = table_.speaking_for(node_id);
    return session != nullptr ? session->proof() : nullptr;
}

size_t SessionManager::send_buffer_size(uint64_t node_id) const {
    const Session* session = table_.speaking_for(node_id);
    return session ? session->sending().bytes.size() : 0;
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
