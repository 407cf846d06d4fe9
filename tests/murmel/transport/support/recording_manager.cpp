#include "tests/murmel/transport/support/recording_manager.h"

namespace murmel_testkit {

bool SessionRecord::logged(const std::string& fragment) const {
    for (const auto& line : logs) {
        if (line.find(fragment) != std::string::npos) return true;
    }
    return false;
}

std::optional<std::string> SessionRecord::reason_for_key(uint64_t key) const {
    for (const auto& closed_report : closed) {
        if (closed_report.key == key) return closed_report.reason;
    }
    return std::nullopt;
}

RecordingManager::RecordingManager(uint8_t identity_fill, const std::string& name, SessionLimits limits)
    : manager(limits) {
    if (identity_fill != 0) identity = make_identity(identity_fill);
    manager.set_local_node({name, identity ? identity->identity.node_id : 0});
    if (identity) manager.set_identity(&identity->identity, &identity->signer);
    kelvane::plugin::murmel::SessionCallbacks callbacks;
    callbacks.on_established = [this](uint64_t node_id, const std::string& peer_name, const std::string& fp,
                                      const std::string& key_hex) {
        record.established.push_back({node_id, peer_name, fp, key_hex});
        record.order.push_back("established " + std::to_string(node_id));
    };
    callbacks.on_lost = [this](uint64_t node_id) {
        record.lost.push_back(node_id);
        record.order.push_back("lost " + std::to_string(node_id));
    };
    callbacks.on_app_frame = [this](uint64_t node_id, uint8_t type, uint16_t stream_id, const std::string& payload) {
        record.frames.push_back({node_id, type, stream_id, payload});
        record.order.push_back("frame " + std::to_string(node_id) + " " + std::to_string(type));
    };
    callbacks.on_auth_failed = [this](uint64_t, const std::string& sentence) {
        record.auth_failed.push_back(sentence);
    };
    callbacks.on_debug_log = [this](const std::string& line) { record.logs.push_back(line); };
    callbacks.on_closed = [this](uint64_t key, uint64_t node_id, const std::string& reason) {
        record.closed.push_back({key, node_id, reason});
        record.order.push_back("closed " + reason);
    };
    manager.set_callbacks(std::move(callbacks));
}

}  // namespace murmel_testkit
