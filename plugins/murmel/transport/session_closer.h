#pragma once
// The one way a session ends, whatever ends it: its log line, its socket out
// of the poll set, its queued bytes no longer counted, its removal (which
// wipes its keys and closes its socket), then the report of its close and,
// when it was reported established, of its loss. It owns no state: what it
// changes belongs to the parts it is given.

#include <cstdint>
#include <string>

#include "murmel/transport/session_sender.h"
#include "murmel/transport/session_shared.h"
#include "murmel/transport/session_sockets.h"
#include "murmel/transport/session_table.h"

namespace kelvane::plugin::murmel {

class SessionCloser {
public:
    SessionCloser(const SessionShared& shared, SessionTable& table, SessionSockets& sockets, SessionSender& sender)
        : shared_(shared), table_(table), sockets_(sockets), sender_(sender) {}
    SessionCloser(const SessionCloser&) = delete;
    SessionCloser& operator=(const SessionCloser&) = delete;

    // Nothing when no session has the key.
    void close(uint64_t key, const std::string& reason);

private:
    const SessionShared& shared_;
    SessionTable& table_;
    SessionSockets& sockets_;
    SessionSender& sender_;
};

}  // namespace kelvane::plugin::murmel
