#include "murmel/transport/session/session_shared.h"

#include "murmel/transport/session/session_log.h"
#include "plugin_support/utf8_cut.h"

namespace kelvane::plugin::murmel {
namespace {

constexpr size_t kMaxLogLine = 255;

}  // namespace

void SessionShared::log_session(const Session& session, std::string_view text) const {
    if (!callbacks.on_debug_log) return;
    std::string line = "[sess=0x" + hex_u64(session.key()) + "][peer=";
    line += session.peer_ip().empty() ? std::string("?") : session.peer_ip();
    line += ':';
    line += std::to_string(session.peer().port);
    line += "] ";
    line += text;
    line.resize(kelvane::utf8_cut_length(line, kMaxLogLine));
    callbacks.on_debug_log(line);
}

void SessionShared::log_handshake(const Session& session, std::string_view text) const {
    if (!callbacks.on_debug_log) return;
    std::string line = "[peer=" + session.peer_ip();
    line += text;
    // The text may carry what an unauthenticated peer sent (its name).
    line.resize(kelvane::utf8_cut_length(line, kMaxLogLine));
    callbacks.on_debug_log(line);
}

void SessionShared::log(const std::string& line) const {
    if (callbacks.on_debug_log) callbacks.on_debug_log(line);
}

void SessionShared::report_established(Session& session) const {
    session.established_reported({});
    if (!callbacks.on_established) return;
    // Copies: the callback may close this very session.
    const PeerFacts& peer = session.peer();
    const uint64_t node_id = peer.node_id;
    const std::string name = peer.name;
    const std::string fingerprint = peer.verified_fingerprint;
    const std::string key_hex = peer.public_key_hex;
    callbacks.on_established(node_id, name, fingerprint, key_hex);
}

}  // namespace kelvane::plugin::murmel
