#pragma once
// A session manager with a device identity whose every report is recorded,
// for tests that drive it over real loopback sockets.

#include <cstdint>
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

    void tick(double dt = 0.01) { manager.tick(dt); }
    uint64_t node_id() const { return manager.local_node().node_id; }
    std::string fingerprint() const { return identity ? identity->identity.full_fingerprint() : std::string(); }
    bool open() { return manager.open_listener(0); }
    uint16_t port() const { return manager.listen_port(); }

    std::unique_ptr<TestIdentity> identity;
    SessionManager manager;
    SessionRecord record;
};

}  // namespace murmel_testkit
