#include "murmel/transport/session/session_shared.h"

#include <utility>

#include "murmel/transport/session/session_log.h"
#include "plugin_support/utf8_cut.h"

namespace kelvane::plugin::murmel {
namespace {

constexpr size_t kMaxLogLine = 255;

}  // namespace

void SessionShared::log_session(const Session& session, std::string_view text) const {
    std::string line = "[sess=0x" + hex_u64(session.key()) + "][peer=";
    line += session.peer_ip().empty() ? std::string("?") : session.peer_ip();
    line += ':';
    line += std::to_string(session.peer().port);
    line += "] ";
    line += text;
    line.resize(kelvane::utf8_cut_length(line, kMaxLogLine));
    events.add(SessionLogLine{std::move(line), about(session)});
}

void SessionShared::log_handshake(const Session& session, std::string_view text) const {
    std::string line = "[peer=" + session.peer_ip();
    line += text;
    // The text may carry what an unauthenticated peer sent (its name).
    line.resize(kelvane::utf8_cut_length(line, kMaxLogLine));
    events.add(SessionLogLine{std::move(line), about(session)});
}

std::string SessionShared::about(const Session& session) {
    // Before its handshake a peer is only where it connects from: a node id
    // it names may be anyone's.
    if (session.reported_established()) return "0x" + hex_u64(session.peer().node_id);
    return session.peer_ip();
}

void SessionShared::log(std::string line) const {
    events.add(SessionLogLine{std::move(line), {}});
}

void SessionShared::report_established(Session& session) const {
    session.established_reported({});
    events.add(SessionEstablished{session.proof()});
}

}  // namespace kelvane::plugin::murmel
