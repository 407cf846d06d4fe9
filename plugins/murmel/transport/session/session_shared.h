#pragma once
// What the parts of one session manager share: the limits it was made with,
// its clock, this side's name and node id, all set by the manager and read by
// the parts, and the list of what happened (SessionEventList), which the manager
// owns and every part appends to; and the two forms of log line and the
// report of an established session that more than one part makes.

#include <cstdint>
#include <string>
#include <string_view>

#include "murmel/transport/session/session.h"
#include "murmel/transport/session/session_event.h"
#include "murmel/transport/session/session_limits.h"

namespace kelvane::plugin::murmel {

// This side of every session: the name its hello and response carry, and the
// node id that decides which of two sessions between the same peers stays.
struct LocalNode {
    std::string name;
    uint64_t node_id = 0;
};

struct SessionShared {
    SessionShared(SessionLimits session_limits, SessionEventList& event_list)
        : limits(session_limits), events(event_list) {}

    // Such a node id could never pass the handshake: it falls among the
    // temporary keys of accepted connections.
    bool is_reserved_node_id(uint64_t node_id) const { return node_id >= limits.temporary_key_base; }
    // "[sess=0x<key>][peer=<ip>:<port>] <text>", cut to a log line's length.
    void log_session(const Session& session, std::string_view text) const;
    // "[peer=<ip>" and `text` (which begins with "] "), cut the same way.
    void log_handshake(const Session& session, std::string_view text) const;
    // A line of no one session; `address`: where what it is about connects
    // from or to, when that is known.
    void log(std::string line, std::string address = {}) const;
    // Where a session connects from or to (SessionLogLine::address).
    static std::string address(const Session& session);
    // Once per session whose handshake succeeded, under its verified node id.
    void report_established(Session& session) const;

    const SessionLimits limits;
    double clock = 0.0;
    LocalNode local;
    SessionEventList& events;
};

}  // namespace kelvane::plugin::murmel
