/*
 * Wraps a SessionManager so that each event it reports is copied into a SessionRecord: typed lists
 * plus one ordered list of short texts. Each event is then passed to the test's `handle` hook if
 * one is set. tick runs the manager's tick, drains its events, flushes, and drains again, so
 * events of both phases land in the record in the order they were reported.
 */
#include "tests/murmel/transport/support/recording_manager.h"

#include <variant>

#include "plugin_support/overloaded.h"

namespace murmel_testkit {

// Substring match over the recorded log lines, true at the first hit; an empty fragment matches as
// soon as any line was logged.
bool SessionRecord::logged(const std::string& fragment) const {
    for (const auto& line : logs) {
        if (line.find(fragment) != std::string::npos) return true;
    }
    return false;
}

// When a key was closed more than once, the first recorded reason is returned; none if the key
// never closed.
std::optional<std::string> SessionRecord::reason_for_key(uint64_t key) const {
    for (const auto& closed_report : closed) {
        if (closed_report.key == key) return closed_report.reason;
    }
    return std::nullopt;
}

RecordingManager::RecordingManager(uint8_t identity_fill, const std::string& name, SessionLimits limits)
    : manager(limits) {
    // A fill of 0 leaves identity null, so the local node id is 0 and the manager gets no identity
    // or signer.
    if (identity_fill != 0) identity = make_identity(identity_fill);
    manager.set_local_node({name, identity ? identity->identity.node_id : 0});
    if (identity) manager.set_identity(&identity->identity, &identity->signer);
}

void RecordingManager::tick(double dt) {
    manager.tick(dt);
    // Draining before flush lets `handle` react to the read phase's events, and what it queues
    // goes out in this same tick's flush, not the next tick.
    take_events();
    manager.flush();
    take_events();
}

void RecordingManager::take_events() {
    namespace murmel = kelvane::plugin::murmel;
    const kelvane::Overloaded recorder{
        [&](const murmel::SessionEstablished& established) {
            const murmel::PeerProof& peer = *established.peer;
            record.established.push_back({peer.node_id, peer.name, peer.verified_fingerprint, peer.public_key_hex});
            record.order.push_back("established " + std::to_string(peer.node_id));
        },
        [&](const murmel::SessionAppFrame& frame) {
            const uint64_t node_id = frame.peer->node_id;
            record.frames.push_back({node_id, frame.type, frame.stream_id, frame.payload});
            record.order.push_back("frame " + std::to_string(node_id) + " " + std::to_string(frame.type));
        },
        [&](const murmel::SessionClosed& closed) {
            record.closed.push_back({closed.key, closed.node, closed.reason});
            record.order.push_back("closed " + closed.reason);
            // Only a session that had been established also counts as lost; its "lost" entry
            // follows its "closed" entry in order.
            if (closed.was_established) {
                record.lost.push_back(closed.node);
                record.order.push_back("lost " + std::to_string(closed.node));
            }
        },
        [&](const murmel::SessionAuthFailed& failed) { record.auth_failed.push_back(failed.sentence); },
        [&](const murmel::SessionLogLine& line) { record.logs.push_back(line.line); },
    };
    // Keeps asking until a batch comes back empty, since events handled here (through `handle`)
    // may cause the manager to report more.
    for (auto events = manager.take_events(); !events.empty(); events = manager.take_events()) {
        for (const murmel::SessionEvent& event : events) {
            std::visit(recorder, event);
            // `handle` sees each event only after it has been recorded, so it can already inspect
            // the record for it.
            if (handle) handle(event);
        }
    }
}

}  // namespace murmel_testkit
