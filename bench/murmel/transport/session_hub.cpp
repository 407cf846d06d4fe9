/*
 * Keeps one session manager with a listener and grows a set of peers that connect to it over
 * loopback, complete the handshake and stay established, so a benchmark can tick the manager at a
 * chosen session count. grow_to has to run before tick or send_from_every_peer have sessions to
 * work on. tick drives the manager and counts the application frames it reports. raise_file_limit
 * lifts the open-file soft limit to the hard limit.
 */
#include "bench/murmel/transport/session_hub.h"

#include <sys/resource.h>

#include <stdexcept>
#include <variant>

#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"

namespace murmel_bench {

namespace murmel = kelvane::plugin::murmel;
using murmel::FrameType::auth_complete;
using murmel::FrameType::auth_hello;

SessionHub::SessionHub() : identity_(murmel_testkit::make_identity(0x5A)) {
    manager_.set_local_node({"hub", identity_->identity.node_id});
    manager_.set_identity(&identity_->identity, &identity_->signer);
    // Without a listener no peer can join: the benchmark cannot measure anything.
    if (!manager_.open_listener(0)) throw std::runtime_error("the hub cannot open its listener");
}

bool SessionHub::grow_to(size_t count) {
    // The listener accepts four connections per tick from a backlog of eight:
    // peers join in groups of four.
    int stalled = 0;
    while (peers_.size() < count && stalled < 1000) {
        std::vector<HubPeer*> group;
        for (size_t i = 0; i < 4 && peers_.size() < count; ++i) {
            std::array<uint8_t, 32> seed{};
            // Byte 0 is fixed and bytes 1 to 3 hold the low 24 bits of the counter, so n = 300
            // (0x12C) gives B0 00 01 2C, and each peer gets its own identity.
            const uint32_t n = next_seed_++;
            seed[0] = 0xB0;
            seed[1] = static_cast<uint8_t>(n >> 16);
            seed[2] = static_cast<uint8_t>(n >> 8);
            seed[3] = static_cast<uint8_t>(n);
            auto peer = std::make_unique<HubPeer>(seed);
            peer->wire = murmel_testkit::WireSocket::connect_to(manager_.listen_port());
            if (!peer->wire.valid()) return false;
            peer->wire.send_frame(auth_hello, murmel::build_auth_hello(peer->keys.hello("peer")));
            group.push_back(peer.get());
            peers_.push_back(std::move(peer));
        }
        // Reading each response ticks the hub, because the manager only answers hellos while it is
        // being ticked.
        auto pump = [this] { tick(); };
        for (HubPeer* peer : group) {
            auto response = peer->wire.read_frame(pump);
            // Any peer whose response is missing or does not verify ends the whole growth with
            // false.
            if (!response || !peer->keys.take_response(response->payload) || !peer->keys.establish(true)) return false;
            peer->wire.send_frame(auth_complete, peer->keys.complete());
        }
        const size_t target = peers_.size();
        // A group that does not reach the target counts as stalled, and after 1000 stalls the loop
        // gives up. The result then depends only on whether exactly count sessions are
        // established.
        if (!murmel_testkit::pump_until([&] { return manager_.count_established() == target; }, pump)) {
            ++stalled;
        }
    }
    return manager_.count_established() == count;
}

void SessionHub::tick() {
    manager_.tick(0.0001);
    // Events are drained until take_events comes back empty, and only SessionAppFrame events add
    // to frames_.
    for (auto events = manager_.take_events(); !events.empty(); events = manager_.take_events()) {
        for (const murmel::SessionEvent& event : events) {
            if (std::holds_alternative<murmel::SessionAppFrame>(event)) ++frames_;
        }
    }
    manager_.flush();
    // What the write phase reports (nothing in a steady tick) is not counted.
    while (!manager_.take_events().empty()) {
    }
}

// Each peer writes one sealed typing_stop frame with an empty JSON body, and the hub reads these
// frames on its next tick.
void SessionHub::send_from_every_peer() {
    for (auto& peer : peers_) peer->wire.send_bytes(peer->keys.seal(murmel::FrameType::typing_stop, "{}"));
}

// Returns 1024 if the limit cannot be read. The result of setrlimit is not checked; instead the
// limit is read again, so the value returned is the soft limit actually in force.
size_t raise_file_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
    return static_cast<size_t>(limit.rlim_cur);
}

}  // namespace murmel_bench
