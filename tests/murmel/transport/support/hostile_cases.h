#pragma once
// The table of hostile peers: scripted initiators that break the protocol in
// one way each, with the close reason the side under test must end on. The
// transport tests play them against a session manager in the test; the end
// to end tests against a whole murmel in another process.

#include <functional>
#include <ostream>
#include <vector>

#include "murmel/transport/support/scripted_session.h"

namespace murmel_testkit {

// What a script needs of the side under test.
struct HostileTarget {
    ScriptedSession& session;
    std::function<void(double dt)> tick;  // lets the side under test run for dt seconds
    std::function<bool()> closed;         // it closed the session
};

struct HostileCase {
    const char* name;
    std::function<void(HostileTarget&)> script;
    const char* close_reason;
    const char* log_fragment;  // a line that must have been logged; empty for none
    double tick = 0.01;        // tick length while waiting for the close
    // The case runs the side under test's clock past its handshake deadline,
    // which only a side ticked by the test allows.
    bool needs_test_clock = false;
};

void PrintTo(const HostileCase& c, std::ostream* os);

const std::vector<HostileCase>& hostile_cases();

}  // namespace murmel_testkit
