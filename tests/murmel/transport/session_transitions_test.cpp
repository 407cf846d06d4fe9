// A session's state changes only from the states each transition names: from
// any other the transition is refused, the state stays and a protocol fault
// is logged; a transition taken lists the session's next deadline with it.
// Every transition is tried from every state.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "murmel/transport/session/session_event.h"
#include "murmel/transport/session/session_shared.h"
#include "murmel/transport/session/session_table.h"
#include "murmel/transport/session/session_timers.h"
#include "murmel/transport/session/session_transitions.h"

namespace {

namespace murmel = kelvane::plugin::murmel;
using murmel::Session;
using murmel::SessionState;
using murmel::SessionTransitions;

// The peer id each dialled session is created with; session_in dials for every state that is not
// reached from an accepted session.
constexpr uint64_t kPeer = 0x77;
// The states each test sweeps; a state left out of this list is never tried, and session_in must
// know how to reach each one listed.
constexpr std::array<SessionState, 9> kStates = {
    SessionState::connecting,       SessionState::awaiting_hello, SessionState::hello_sent,
    SessionState::response_sent,    SessionState::established,    SessionState::auth_failed,
    SessionState::goodbye_received, SessionState::handing_over,   SessionState::closing,
};

// One manager's parts that a transition touches, without sockets: no state
// change reads or writes one.
struct Parts {
    // Members are built in the order declared: shared takes events, timers takes shared and table,
    // and transitions takes shared and timers, so moving a member above what it takes would hand
    // it a reference to an unbuilt object.
    murmel::SessionEventList events;
    murmel::SessionShared shared{murmel::SessionLimits{}, events};
    murmel::SessionTable table{murmel::kFirstTemporaryKey};
    murmel::SessionTimers timers{shared, table};
    SessionTransitions transitions{shared, timers};

    // A session brought to `state` by the transitions that lead there.
    Session& session_in(SessionState state) {
        // awaiting_hello and response_sent, and auth_failed reached from awaiting_hello, start
        // from an accepted session; every other state starts from a dialled one, which begins in
        // connecting, as the empty cases of the switch show.
        const bool accepted = state == SessionState::awaiting_hello || state == SessionState::response_sent ||
                              state == SessionState::auth_failed;
        Session& session = accepted ? table.create_accepted(0.0, {}) : table.create_dialled(kPeer, 0.0, {});
        const std::array<uint8_t, 64> keys{};
        // && stops the chain at the first refused step, so no later transition is tried on a
        // session left in the wrong state; the check after the switch then names the state that
        // was not reached.
        bool reached = true;
        switch (state) {
            case SessionState::connecting:
            case SessionState::awaiting_hello:
                break;
            case SessionState::response_sent:
                reached = transitions.hello_answered(session);
                break;
            case SessionState::auth_failed:
                reached = transitions.handshake_failed(session);
                break;
            case SessionState::hello_sent:
            case SessionState::established:
            case SessionState::goodbye_received:
            case SessionState::handing_over:
            case SessionState::closing:
                reached = transitions.connect_finished(session);
                if (state == SessionState::hello_sent) break;
                // established is open_channel from hello_sent; goodbye_received, handing_over and
                // closing are each one further step from established.
                reached = reached && transitions.open_channel(session, keys);
                if (state == SessionState::goodbye_received) reached = reached && transitions.end_after_tick(session);
                if (state == SessionState::handing_over) reached = reached && transitions.hand_over(session);
                if (state == SessionState::closing)
                    reached = reached && transitions.begin_closing(session, "on purpose");
                break;
        }
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return early, which works only
        // in a function returning void, and this one returns a reference.
        EXPECT_TRUE(reached && session.state() == state) << "could not reach " << murmel::state_name(state);
        // A setup that ends in a state due at once leaves the session due; taking it here means a
        // later take_due sees only what the transition under test set, and with one session per
        // Parts one call is enough.
        static_cast<void>(timers.take_due());
        // Drops the setup's log lines so that logged() finds only what the transition under test
        // wrote.
        events.clear();
        return session;
    }

    bool logged(const std::string& fragment) const {
        // logged is const, so it reads through take() on a copy and leaves events as they were for
        // the next check.
        murmel::SessionEventList copy = events;
        for (const murmel::SessionEvent& event : copy.take()) {
            const auto* line = std::get_if<murmel::SessionLogLine>(&event);
            if (line != nullptr && line->line.find(fragment) != std::string::npos) return true;
        }
        return false;
    }
};

// One row of the table: the name used in trace messages and expected in the fault line, how to
// take the transition, the only states it may start from, and the state it must end in.
struct Transition {
    const char* name;
    std::function<bool(SessionTransitions&, Session&)> take;
    std::vector<SessionState> from;
    SessionState to;
};

// At namespace scope so that the capture-less open_channel lambda in the table can use it.
const std::array<uint8_t, 64> kKeys{};

const std::vector<Transition>& transitions() {
    // Built once, on the first call. mark_for_close lists goodbye_received among its starts and
    // also ends there, so a second mark is allowed; begin_closing refuses goodbye_received,
    // auth_failed and closing.
    static const std::vector<Transition> table = {
        {"connect_finished",
         [](SessionTransitions& t, Session& s) { return t.connect_finished(s); },
         {SessionState::connecting},
         SessionState::hello_sent},
        {"hello_answered",
         [](SessionTransitions& t, Session& s) { return t.hello_answered(s); },
         {SessionState::awaiting_hello},
         SessionState::response_sent},
        {"open_channel",
         [](SessionTransitions& t, Session& s) { return t.open_channel(s, kKeys); },
         {SessionState::hello_sent, SessionState::response_sent},
         SessionState::established},
        {"handshake_failed",
         [](SessionTransitions& t, Session& s) { return t.handshake_failed(s); },
         {SessionState::awaiting_hello, SessionState::hello_sent, SessionState::response_sent},
         SessionState::auth_failed},
        {"end_after_tick",
         [](SessionTransitions& t, Session& s) { return t.end_after_tick(s); },
         {SessionState::established, SessionState::handing_over},
         SessionState::goodbye_received},
        {"mark_for_close",
         [](SessionTransitions& t, Session& s) { return t.mark_for_close(s, "send_buffer_full"); },
         {SessionState::connecting, SessionState::awaiting_hello, SessionState::hello_sent, SessionState::response_sent,
          SessionState::established, SessionState::handing_over, SessionState::goodbye_received},
         SessionState::goodbye_received},
        {"hand_over",
         [](SessionTransitions& t, Session& s) { return t.hand_over(s); },
         {SessionState::established},
         SessionState::handing_over},
        {"begin_closing",
         [](SessionTransitions& t, Session& s) { return t.begin_closing(s, "reconnect"); },
         {SessionState::connecting, SessionState::awaiting_hello, SessionState::hello_sent, SessionState::response_sent,
          SessionState::established, SessionState::handing_over},
         SessionState::closing},
    };
    return table;
}

bool starts_from(const Transition& transition, SessionState state) {
    for (SessionState from : transition.from) {
        if (from == state) return true;
    }
    return false;
}

// It closes at the end of the tick, or once what it queued went: due at once.
bool due_at_once(SessionState state) {
    return state == SessionState::auth_failed || state == SessionState::goodbye_received ||
           state == SessionState::closing;
}

// Tries every pair outside a row's from list: of the 72 pairs of 8 transitions and 9 states, 49
// must be refused, for example connect_finished from each of the 8 states other than connecting.
TEST(SessionTransitions, FromAStateNotNamedNothingChangesAndAFaultIsLogged) {
    for (const Transition& transition : transitions()) {
        for (SessionState state : kStates) {
            if (starts_from(transition, state)) continue;
            SCOPED_TRACE(std::string(transition.name) + " from " + murmel::state_name(state));
            // A fresh Parts per pair, so no session, deadline or log line carries over from one
            // pair to the next.
            Parts parts;
            Session& session = parts.session_in(state);
            // mark_for_close and begin_closing carry a reason; a refused one must leave the
            // earlier reason as it was.
            const std::string reason = session.close_reason();
            EXPECT_FALSE(transition.take(parts.transitions, session));
            EXPECT_EQ(session.state(), state);
            EXPECT_EQ(session.close_reason(), reason);
            EXPECT_TRUE(parts.logged(std::string("protocol_fault ") + transition.name +
                                     " refused state=" + murmel::state_name(state)));
        }
    }
}

// The other 23 pairs: each must move to its target, log no fault, and be what take_due returns
// next exactly when its target is due at once.
TEST(SessionTransitions, FromAStateNamedItMovesWithItsDeadline) {
    for (const Transition& transition : transitions()) {
        for (SessionState from : transition.from) {
            SCOPED_TRACE(std::string(transition.name) + " from " + murmel::state_name(from));
            Parts parts;
            Session& session = parts.session_in(from);
            EXPECT_TRUE(transition.take(parts.transitions, session));
            EXPECT_EQ(session.state(), transition.to);
            EXPECT_FALSE(parts.logged("protocol_fault"));
            EXPECT_EQ(parts.timers.take_due() == &session, due_at_once(transition.to));
        }
    }
}

// Both marks succeed, the second one from goodbye_received, but only the reason of the first is
// kept.
TEST(SessionTransitions, AClosedMarkKeepsTheFirstReason) {
    Parts parts;
    Session& session = parts.session_in(SessionState::established);
    ASSERT_TRUE(parts.transitions.mark_for_close(session, murmel::kPeerComesBack));
    ASSERT_TRUE(parts.transitions.mark_for_close(session, "send_buffer_full"));
    EXPECT_EQ(session.close_reason(), murmel::kPeerComesBack);
}

}  // namespace
