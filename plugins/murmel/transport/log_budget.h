#pragma once
// What the sessions of one peer, or of one address before a handshake
// proved who it is, write to the log within a minute: the first
// kLinesPerMinute lines, and when the minute is over one line that says how
// many more there were and how many sessions ended in it, and why. A peer
// that opens and ends sessions in a loop cannot fill the log, and whoever
// reads it still learns what happened. Owns the counts of each open minute;
// the lines themselves are the caller's to write, on the transport's clock.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "murmel/transport/minute_tally.h"

namespace kelvane::plugin::murmel {

class LogBudget {
public:
    static constexpr size_t kLinesPerMinute = 30;

    // Whether a line about `about` is written now; past the minute's lines
    // it is counted instead. A line about no one (empty) always is.
    bool admit(const std::string& about, double now);
    // A session whose lines were about `about` ended, for `reason`.
    void ended(const std::string& about, const std::string& reason);
    // For each minute over by `now` in which lines were left out, the line
    // that says so; `now` past every minute (at stop) says them all.
    std::vector<std::string> summaries(double now);
    void clear();

private:
    MinuteTally<std::string> lines_;
    // Per key with an open minute: its sessions ended in it, by reason.
    std::map<std::string, std::map<std::string, size_t>> ended_;
};

}  // namespace kelvane::plugin::murmel
