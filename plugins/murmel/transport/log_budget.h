#pragma once
// What the sessions from one address write to the log within a minute: the
// lines of its first kSessionsPerMinute sessions, each whole, and when the
// minute is over one line that says how many more sessions there were, how
// many lines they would have written and how they ended; and of the notices
// that a peer's session connected or ended, kNoticesPerMinute. A peer that
// opens and ends sessions in a loop cannot fill the log, and whoever reads it
// still learns what happened. Owns the counts of each open minute and which
// sessions are logged; the lines themselves are the caller's to write, on the
// transport's clock.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "murmel/transport/minute_tally.h"

namespace kelvane::plugin::murmel {

class LogBudget {
public:
    // As many as a burst of short sessions that a person may want to read
    // one by one (a peer's failing handshakes, say); a loop makes hundreds.
    static constexpr size_t kSessionsPerMinute = 30;
    static constexpr size_t kNoticesPerMinute = 10;

    // Whether a line of the session with this serial, from or to `address`,
    // is written now: whether the session is one of its address's first of
    // the minute, as its first line decides. A line of no session (serial 0)
    // always is.
    bool admit_line(uint64_t session, const std::string& address, double now);
    // Whether a notice about the peer `about` is written now.
    bool admit_notice(const std::string& about, double now);
    // The session with this serial ended, for `reason`.
    void ended(uint64_t session, const std::string& reason);
    // For each minute over by `now` in which something was left out, the
    // line that says so; `now` past every minute (at stop) says them all.
    std::vector<std::string> summaries(double now);
    void clear();

private:
    struct Seen {
        std::string address;
        bool logged = false;
    };
    struct LeftOut {
        size_t lines = 0;
        std::map<std::string, size_t> ended;  // by reason
    };
    MinuteTally<std::string> sessions_;  // per address
    MinuteTally<std::string> notices_;   // per peer
    std::unordered_map<uint64_t, Seen> seen_;
    std::map<std::string, LeftOut> left_out_;  // per address with an open minute
};

}  // namespace kelvane::plugin::murmel
