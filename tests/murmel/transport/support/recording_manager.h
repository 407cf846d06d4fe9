#pragma once
// A session manager with a device identity whose every report is recorded,
// for tests that drive it over real loopback sockets. A tick runs both of
// the manager's phases and records what each reported; between them, the
// test's own handling (`handle`) sees each event of the read phase in turn,
// as a transport's parts would, and what it queues goes in the write phase.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "murmel/transport/session/session_manager.h"
#include "tests/murmel/transport/support/test_identity.h"

namespace murmel_testkit {

using kelvane::plugin::murmel::LocalNode;
using kelvane::plugin::murmel::SessionLimits;
using kelvane::plugin::murmel::SessionManager;
using kelvane::plugin::murmel::SessionState;

struct EstablishedReport {
    uint64_t node_id;
    std::string name;
    std::string fingerprint;
    std::string public_key_hex;
};

struct FrameReport {
    uint64_t node_id;
    uint8_t type;
    uint16_t stream_id;
    std::string payload;
};

struct ClosedReport {
    uint64_t key;
    uint64_t node_id;
    std::string reason;
};

// What happened, in order, as one list of short texts ("established 1234",
// "frame 1234 16", "lost 1234", "closed <key> <reason>") for order checks.
struct SessionRecord {
    std::vector<EstablishedReport> established;
    std::vector<uint64_t> lost;
    std::vector<FrameReport> frames;
    std::vector<std::string> auth_failed;
    std::vector<ClosedReport> closed;
    std::vector<std::string> logs;
    std::vector<std::string> order;

    bool logged(const std::string& fragment) const;
    std::optional<std::string> reason_for_key(uint64_t key) const;
};

class RecordingManager {
public:
    // `identity_fill` 0: no identity at all.
    explicit RecordingManager(uint8_t identity_fill, const std::string& name = "node", SessionLimits limits = {});

    // The read phase, the handling of what it reported, the write phase.
    void tick(double dt = 0.01);
    // Records what the manager reported since the last call (an operation
    // of the test's own, a close say, reports too), each also to `handle`.
    void take_events();
    uint64_t node_id() const { return manager.local_node().node_id; }
    std::string fingerprint() const { return identity ? identity->identity.full_fingerprint() : std::string(); }
    bool open() { return manager.open_listener(0); }
    uint16_t port() const { return manager.listen_port(); }

    std::unique_ptr<TestIdentity> identity;
    SessionManager manager;
    SessionRecord record;
    // Each event after it is recorded, between the read and the write phase.
    std::function<void(const kelvane::plugin::murmel::SessionEvent&)> handle;
};

}  // namespace murmel_testkit
