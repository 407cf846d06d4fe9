/*
 * Builds the log lines and the established-session report that several parts of the manager make,
 * and appends each to the shared event list. Lines about one session carry its serial and its
 * address. A line of no session carries serial 0. Both session line forms are cut with
 * utf8_cut_length before they are appended.
 */
#include "murmel/transport/session/session_shared.h"

#include <utility>

#include "murmel/transport/session/session_log.h"
#include "plugin_support/utf8_cut.h"

namespace kelvane::plugin::murmel {
namespace {

// The cut bound for session and handshake lines; log() passes its line through uncut.
constexpr size_t kMaxLogLine = 255;

}  // namespace

void SessionShared::log_session(const Session& session, std::string_view text) const {
    std::string line = "[sess=0x" + hex_u64(session.key()) + "][peer=";
    // An empty IP prints as "?". A port of 0 still prints as ":0" here, unlike in address().
    line += session.peer_ip().empty() ? std::string("?") : session.peer_ip();
    line += ':';
    line += std::to_string(session.peer().port);
    line += "] ";
    line += text;
    line.resize(kelvane::utf8_cut_length(line, kMaxLogLine));
    events.add(SessionLogLine{std::move(line), session.serial(), address(session)});
}

void SessionShared::log_handshake(const Session& session, std::string_view text) const {
    std::string line = "[peer=" + session.peer_ip();
    line += text;
    // The text may carry what an unauthenticated peer sent (its name).
    line.resize(kelvane::utf8_cut_length(line, kMaxLogLine));
    events.add(SessionLogLine{std::move(line), session.serial(), address(session)});
}

std::string SessionShared::address(const Session& session) {
    // With the port the peer listens on once known, which tells apart peers
    // on one machine.
    if (session.peer().port == 0) return session.peer_ip();
    return session.peer_ip() + ":" + std::to_string(session.peer().port);
}

void SessionShared::log(std::string line, std::string address) const {
    events.add(SessionLogLine{std::move(line), 0, std::move(address)});
}

void SessionShared::report_established(Session& session) const {
    // The session is told first, and the event then carries its proof().
    session.established_reported({});
    events.add(SessionEstablished{session.proof()});
}

}  // namespace kelvane::plugin::murmel
