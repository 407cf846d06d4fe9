#include "murmel/transport/session/session_shared.h"

#include "murmel/transport/session/session_log.h"
#include "plugin_support/utf8_cut.h"

namespace kelvane::plugin::murmel {
namespace {

constexpr size_t kMaxLogLine = 255;

}  // namespace

void SessionShared::log_session(const Session& session, std::string_view text) const {
    if (!callbacks.on_debug_log) return;
    std::string line = "[sess=0x" + hex_u64(session.key) + "][peer=";
    line += session.peer_ip.empty() ? std::string("?") : session.peer_ip;
    line += ':';
    line += std::to_string(session.peer_port);
    line += "] ";
    line += text;
    line.resize(kelvane::utf8_cut_length(line, kMaxLogLine));
    callbacks.on_debug_log(line);
}

void SessionShared::log_handshake(const Session& session, std::string_view text) const {
    if (!callbacks.on_debug_log) return;
    std::string line = "[peer=" + session.peer_ip;
    line += text;
    // The text may carry what an unauthenticated peer sent (its name).
    line.resize(kelvane::utf8_cut_length(line, kMaxLogLine));
    callbacks.on_debug_log(line);
}

void SessionShared::log(const std::string& line) const {
    if (callbacks.on_debug_log) callbacks.on_debug_log(line);
}

void SessionShared::report_established(Session& session) const {
    session.reported_established = true;
    if (!callbacks.on_established) return;
    // Copies: the callback may close this very session.
    const uint64_t node_id = session.node_id;
    const std::string name = session.peer_name;
    const std::string fingerprint = session.verified_fingerprint;
    const std::string key_hex = session.public_key_hex;
    callbacks.on_established(node_id, name, fingerprint, key_hex);
}

}  // namespace kelvane::plugin::murmel
