#pragma once
// A transport under test on a clock of its own, ticked by hand: the host that
// looping peers and strangers are played against, with a discovery port of
// its own so that only the test's announces reach it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "murmel/transport/support/transport_node.h"
#include "tests/support/held_ports.h"

namespace murmel_testkit {

struct ClockedHost {
    static constexpr double kTick = 0.02;

    ClockedHost();
    double now() const { return node.transport->elapsed(); }
    uint16_t port() const { return node.transport->listen_port(); }
    void tick() { node.tick(kTick); }
    // Ticks until `done` holds, for at most `seconds` of the host's clock.
    bool tick_until(const std::function<bool()>& done, double seconds);
    void tick_for(double seconds);
    // The notices whose text holds `fragment`.
    size_t notices(const std::string& fragment) const;

    kelvane::test_support::HeldUdpPort discovery;
    TransportNode node;
};

}  // namespace murmel_testkit
