#pragma once
// Every live session of one manager, by its key: the one place sessions are
// made, found, moved to another key and removed. It owns the sessions, the
// serial numbers that tell a session from a later one under the same key,
// the next temporary key of an accepted connection, and which parts list
// sessions (SessionIndex): each hears here of every re-key, removal and
// clear, so none of them is done anywhere else.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "murmel/transport/session/session.h"
#include "murmel/transport/session/session_index.h"

namespace kelvane::plugin::murmel {

class SessionTable {
public:
    explicit SessionTable(uint64_t temporary_key_base);
    SessionTable(const SessionTable&) = delete;
    SessionTable& operator=(const SessionTable&) = delete;

    // The index hears of every re-key, removal and clear from now on; it
    // stays valid as long as the table.
    void add_index(SessionIndex& index) { indexes_.push_back(&index); }

    // A dialled session under the node id the peer announced (which must be
    // free), its times started at `clock`.
    Session& create_dialled(uint64_t node_id, double clock, SessionOrigin origin);
    // An accepted session under the next free temporary key.
    Session& create_accepted(double clock, SessionOrigin origin);
    // Moves the accepted session under `from` to the free key of its
    // verified node id, `to`; its address stays, and every index lists it
    // again under the new key.
    Session& rekey(uint64_t from, uint64_t to);
    // Removes it, every index first letting go of it: its destructor wipes
    // its keys and closes its socket.
    void erase(uint64_t key);
    // Removes every session, then empties every index.
    void clear();

    Session* find(uint64_t key);
    const Session* find(uint64_t key) const;
    Session* find_live(const SessionRef& ref);
    bool contains(uint64_t key) const { return sessions_.count(key) != 0; }
    size_t size() const { return sessions_.size(); }

    // The session that speaks for a peer: the one keyed by its node id once
    // its channel is open; while that one is still in its handshake, a
    // connection of the same peer that lost the tie to it and hands over what
    // it holds. Null when none does.
    const Session* speaking_for(uint64_t node_id) const;
    Session* speaking_for(uint64_t node_id);
    // The keys of every session of the peer (whatever its state) and of
    // whatever holds its node id as key, in the table's order.
    std::vector<uint64_t> keys_of_peer(uint64_t node_id) const;
    // See SessionManager::connection_under_way.
    bool connection_under_way(uint64_t node_id, const std::string& address) const;
    size_t count_open_channels() const;
    // Accepted sessions not yet keyed by a verified node id.
    size_t count_temporary() const;
    std::vector<int> sockets() const;

    // Every session, for a pass that neither adds nor removes any.
    template <typename Visit>
    void for_each(Visit&& visit) {
        for (auto& [key, session] : sessions_) visit(session);
    }

private:
    Session& create(uint64_t key, double clock, SessionState first, SessionOrigin origin);
    // A key for an accepted connection: the next free one in the temporary range.
    uint64_t take_temporary_key();

    std::unordered_map<uint64_t, Session> sessions_;
    std::vector<SessionIndex*> indexes_;
    const uint64_t temporary_key_base_;
    uint64_t next_temporary_key_;
    uint64_t next_serial_ = 1;
};

}  // namespace kelvane::plugin::murmel
