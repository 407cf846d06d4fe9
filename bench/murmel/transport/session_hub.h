#pragma once
// One session manager holding many established sessions at once, each with a
// scripted peer on the other end of a loopback connection.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "murmel/protocol/chat_records.h"
#include "murmel/transport/session/session_manager.h"
#include "tests/murmel/transport/support/scripted_handshake.h"
#include "tests/murmel/transport/support/test_identity.h"
#include "tests/murmel/transport/support/wire_socket.h"

namespace murmel_bench {

struct HubPeer {
    explicit HubPeer(const std::array<uint8_t, 32>& seed) : keys(seed) {}
    murmel_testkit::ScriptedInitiator keys;
    murmel_testkit::WireSocket wire;
};

class SessionHub {
public:
    SessionHub();
    // Adds peers until `count` sessions are established; false when it stalls.
    bool grow_to(size_t count);
    // One steady tick, both phases with the frames counted between them: too
    // little time passes to start keep-alive work.
    void tick();
    // Every peer sends one sealed frame.
    void send_from_every_peer();
    size_t established() const { return manager_.count_established(); }
    const kelvane::plugin::murmel::SessionManager& manager() const { return manager_; }
    uint64_t frames_received() const { return frames_; }

private:
    std::unique_ptr<murmel_testkit::TestIdentity> identity_;
    kelvane::plugin::murmel::SessionManager manager_;
    std::vector<std::unique_ptr<HubPeer>> peers_;
    uint64_t frames_ = 0;
    uint32_t next_seed_ = 1;
};

// Raises the open-file limit as far as allowed; the limit then in force.
size_t raise_file_limit();

}  // namespace murmel_bench
