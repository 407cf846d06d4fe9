/*
 * Builds and parses the discovery announce, a JSON object carrying a magic, the node id, name, TCP
 * port, caps, a version and an optional fingerprint. build_announce fills it from the runtime
 * configuration and the given port. parse_announce rejects anything without the "KM" magic before
 * reading the other keys through a FieldReader, and accepts a fingerprint only in the short form
 * that is_short_fingerprint checks.
 */
#include "murmel/transport/discovery/announce.h"

#include "murmel/protocol/json_fields.h"
#include "murmel/protocol/payload_codecs.h"

namespace kelvane::plugin::murmel {

std::string build_announce(const ChatRuntimeConfig& config, uint16_t tcp_port) {
    Json announce = Json::object();
    announce["caps"] = kProtocolCaps;
    if (!config.fingerprint.empty()) announce["fp"] = config.fingerprint;
    announce["magic"] = kAnnounceMagic;
    announce["name"] = config.username;
    announce["node_id"] = config.node_id;
    announce["tcp_port"] = tcp_port;
    announce["v"] = 1;
    return dump_json(announce);
}

bool is_short_fingerprint(std::string_view text) {
    // Eight pairs and seven colons give 23 characters, with colons where i % 3 == 2:
    // "0a:1b:2c:3d:4e:5f:60:71" passes, and upper-case hex fails.
    if (text.size() != 23) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i % 3 == 2) {
            if (c != ':') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool parse_announce(std::string_view text, Announce& out) {
    const Json json = parse_json(text);
    if (json.is_discarded() || !json.is_object()) return false;
    FieldReader reader(json);
    std::string magic;
    reader.text("magic", magic);
    if (!reader.ok() || magic != kAnnounceMagic) return false;
    // From here on, a later failed read still returns false with `out` partly filled, so callers
    // must not use it on false.
    reader.integer("node_id", out.node_id);
    reader.text("name", out.name);
    reader.integer("tcp_port", out.tcp_port);
    reader.integer("caps", out.caps);
    reader.text("fp", out.fp);
    // The fingerprint is stored and later looked up in the trust store as
    // the short form; anything else from an unauthenticated sender is refused.
    return reader.ok() && (out.fp.empty() || is_short_fingerprint(out.fp));
}

}  // namespace kelvane::plugin::murmel
