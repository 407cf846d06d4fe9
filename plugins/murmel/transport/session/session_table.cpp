/*
 * Holds every session in a map by key and gives each new session the next serial. A SessionRef
 * (key plus serial) therefore finds nothing through find_live once a later session reuses its key.
 * Dialled sessions sit under the announced node id, accepted ones under a temporary key, and rekey
 * moves one to its verified id. Every rekey, erase and clear is passed to each registered index.
 * Queries walk the whole map.
 */
#include "murmel/transport/session/session_table.h"

#include <utility>

#include "murmel/transport/net/tcp_socket.h"

namespace kelvane::plugin::murmel {

SessionTable::SessionTable(uint64_t temporary_key_base)
    : temporary_key_base_(temporary_key_base), next_temporary_key_(temporary_key_base) {}

Session& SessionTable::create(uint64_t key, double clock, SessionState first, SessionOrigin origin) {
    // try_emplace leaves a session already under the key in place and returns it, yet a serial is
    // still consumed, since arguments are evaluated first.
    return sessions_.try_emplace(key, OwnerKey<SessionTable>{}, key, next_serial_++, clock, first, std::move(origin))
        .first->second;
}

Session& SessionTable::create_dialled(uint64_t node_id, double clock, SessionOrigin origin) {
    // The origin's node id always equals the key it is made under.
    origin.node_id = node_id;
    return create(node_id, clock, SessionState::connecting, std::move(origin));
}

Session& SessionTable::create_accepted(double clock, SessionOrigin origin) {
    return create(take_temporary_key(), clock, SessionState::awaiting_hello, std::move(origin));
}

uint64_t SessionTable::take_temporary_key() {
    // Temporary keys come from a range no verified node id may take, so
    // the only way to collide is with an older temporary key still in use.
    uint64_t key = next_temporary_key_;
    while (sessions_.count(key) != 0 || key < temporary_key_base_) {
        // After UINT64_MAX the search wraps to the base, skipping every key still in use.
        key = (key == UINT64_MAX) ? temporary_key_base_ : key + 1;
    }
    // The next search starts just past this key, so keys rise through the range instead of reusing
    // one just freed.
    next_temporary_key_ = (key == UINT64_MAX) ? temporary_key_base_ : key + 1;
    return key;
}

Session& SessionTable::rekey(uint64_t from, uint64_t to) {
    // `from` must exist and `to` must be free. The node handle keeps the Session object itself, so
    // references to it stay valid across the move.
    auto node = sessions_.extract(from);
    node.key() = to;
    node.mapped().rekeyed({}, to);
    Session& moved = sessions_.insert(std::move(node)).position->second;
    // Indexes hear only after the session sits under `to`, so the session.ref() they read carries
    // the new key.
    for (SessionIndex* index : indexes_) index->rekeyed(moved);
    return moved;
}

void SessionTable::erase(uint64_t key) {
    auto it = sessions_.find(key);
    if (it == sessions_.end()) return;
    // Indexes hear while the session still exists, so they can read its state; SessionSender, for
    // instance, subtracts its queued bytes.
    for (SessionIndex* index : indexes_) index->removed(it->second);
    sessions_.erase(it);
}

void SessionTable::clear() {
    sessions_.clear();
    // Indexes get no removed() per session here, so cleared() must reset their own totals.
    for (SessionIndex* index : indexes_) index->cleared();
}

Session* SessionTable::find(uint64_t key) {
    auto it = sessions_.find(key);
    return it == sessions_.end() ? nullptr : &it->second;
}

const Session* SessionTable::find(uint64_t key) const {
    auto it = sessions_.find(key);
    return it == sessions_.end() ? nullptr : &it->second;
}

Session* SessionTable::find_live(const SessionRef& ref) {
    Session* session = find(ref.key);
    // A matching key with another serial is a later session under that key and counts as gone.
    return session != nullptr && session->serial() == ref.serial ? session : nullptr;
}

const Session* SessionTable::speaking_for(uint64_t node_id) const {
    const Session* keyed = find(node_id);
    if (keyed == nullptr) return nullptr;
    // If the keyed session is still in its handshake, the peer's handing_over connection sits
    // under some other key, so every session is scanned.
    if (keyed->carries_app_frames()) return keyed;
    for (const auto& [key, session] : sessions_) {
        if (session.state() == SessionState::handing_over && session.peer().node_id == node_id) return &session;
    }
    return nullptr;
}

Session* SessionTable::speaking_for(uint64_t node_id) {
    return const_cast<Session*>(std::as_const(*this).speaking_for(node_id));
}

std::vector<uint64_t> SessionTable::keys_of_peer(uint64_t node_id) const {
    std::vector<uint64_t> keys;
    for (const auto& [key, session] : sessions_) {
        // Sessions keyed by the id are included even when their peer facts do not name it, such as
        // an accepted one still holding node id 0.
        if (session.peer().node_id == node_id || key == node_id) keys.push_back(key);
    }
    return keys;
}

bool SessionTable::connection_under_way(uint64_t node_id, const std::string& address) const {
    // Any session under the node id counts, whatever its state.
    if (sessions_.count(node_id) != 0) return true;
    for (const auto& [key, session] : sessions_) {
        // Only temporary-keyed sessions can name the peer without being keyed by it.
        if (!session.temporary_key()) continue;
        if (session.state() == SessionState::response_sent && session.handshake().pending_node_id == node_id)
            return true;
        // Only once its hello has begun to come: a socket from that address
        // that says nothing (a half-open leftover, anyone else on the host)
        // is no connection with the peer.
        if (session.state() == SessionState::awaiting_hello && !address.empty() && session.peer_ip() == address &&
            (!session.receiving().bytes.empty() || net::bytes_waiting(session.socket())))
            return true;
    }
    return false;
}

size_t SessionTable::count_open_channels() const {
    size_t count = 0;
    for (const auto& [key, session] : sessions_) {
        if (session.carries_app_frames()) ++count;
    }
    return count;
}

size_t SessionTable::count_temporary() const {
    size_t count = 0;
    for (const auto& [key, session] : sessions_) {
        if (session.temporary_key()) ++count;
    }
    return count;
}

std::vector<int> SessionTable::sockets() const {
    std::vector<int> fds;
    fds.reserve(sessions_.size());
    for (const auto& [key, session] : sessions_) {
        // Sessions without a valid socket are skipped, so the result may be shorter than size().
        if (session.socket().valid()) fds.push_back(session.socket().get());
    }
    return fds;
}

}  // namespace kelvane::plugin::murmel
