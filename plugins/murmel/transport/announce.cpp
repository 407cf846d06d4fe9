/*
 * Encodes and decodes the JSON discovery announce: this node's id, name, TCP port and
 * capabilities, plus its fingerprint when known, tagged with the announce magic and version 1.
 */
#include "transport/announce.h"

#include "protocol/json_fields.h"
#include "protocol/payload_codecs.h"

namespace kelvane::plugin::murmel {

std::string build_announce(const ChatRuntimeConfig& config, uint16_t tcp_port) {
    Json announce = Json::object();
    announce["caps"] = kProtocolCaps;
    // An empty fingerprint is left out of the announce rather than sent as an empty field.
    if (!config.fingerprint.empty()) announce["fp"] = config.fingerprint;
    announce["magic"] = kAnnounceMagic;
    announce["name"] = config.username;
    announce["node_id"] = config.node_id;
    announce["tcp_port"] = tcp_port;
    announce["v"] = 1;
    return dump_json(announce);
}

bool parse_announce(std::string_view text, Announce& out) {
    const Json json = parse_json(text);
    if (json.is_discarded() || !json.is_object()) return false;
    FieldReader reader(json);
    std::string magic;
    reader.text("magic", magic);
    // Anything without the announce magic is rejected before the other fields are read, so
    // unrelated JSON is dropped early.
    if (!reader.ok() || magic != kAnnounceMagic) return false;
    reader.integer("node_id", out.node_id);
    reader.text("name", out.name);
    reader.integer("tcp_port", out.tcp_port);
    reader.integer("caps", out.caps);
    reader.text("fp", out.fp);
    return reader.ok();
}

}  // namespace kelvane::plugin::murmel
