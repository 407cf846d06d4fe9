#pragma once
// What peers that are not trusted make the transport write to the log: one
// budget for all of them, whatever their node ids or addresses, of
// kLinesPerMinute lines a minute, and once the minute is over one line that
// says what was left out, by kind and by address. A stranger that makes a new
// identity or uses another address for every session still cannot fill the
// log, and whoever reads it still learns what happened. Trusted peers' lines
// are never counted or left out.
//
// A session is logged whole or left out whole, so that its opening and its
// close pair up in the log: its first line takes kLinesPerSession from the
// budget for all its lines, and what it did not write goes back when it ends. While the budget has no room, a session's
// lines wait until its handshake tells who it is: a trusted peer's are written then, a stranger's are left out with the
// rest of its session.
//
// Owns the open minute, its counts, and each session's place in the budget;
// the lines themselves are the caller's to write, on the transport's clock.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kelvane::plugin::murmel {

// What a line about a peer that is not trusted tells, as the minute's
// summary counts it.
enum class StrangerLine {
    session,             // a line of a session's own (its handshake, its close)
    auth_failure,        // "auth failed: ..."
    refused_connection,  // a connection refused as it came
    ignored_frame,       // a frame of a kind nothing handles
    dial,                // a dial, or why one was not made
    notice,              // "Connected to ..." or "Lost connection to ..."
    held_frames,         // what a peer not decided about sent, held or dropped
};

class LogBudget {
public:
    // A few hundred lines a minute: enough for a person to read what
    // strangers did, one by one, in a quiet minute.
    static constexpr size_t kLinesPerMinute = 300;
    // What a session takes when it is logged: its handshake, its close and
    // the notices that it connected and ended.
    static constexpr size_t kLinesPerSession = 10;
    // The lines of a session waiting for its handshake to tell who it is;
    // more than any handshake writes.
    static constexpr size_t kHeldLinesPerSession = 16;
    // Addresses named in the minute's summary, the ones with most lines left
    // out first; the others are counted together.
    static constexpr size_t kAddressesNamed = 3;
    // Addresses counted one by one within a minute; past these, together.
    static constexpr size_t kAddressesCounted = 1024;
    static constexpr double kWindowSeconds = 60.0;

    // The transport's clock; each line is counted in the minute it comes.
    void advance_to(double now) { now_ = now; }

    // A line about a peer that is not trusted, or not known to be: whether it
    // is written now. `address` may be empty.
    bool admit(StrangerLine kind, const std::string& address);
    // The same about the peer of the session with this serial, at the
    // address that session is from or to.
    bool admit_for_session(StrangerLine kind, uint64_t session);

    // A line of the session with this serial, from or to `address`: true
    // when it is written now; otherwise it waits (see the top) or is left out.
    bool session_line(uint64_t session, const std::string& address, StrangerLine kind, const std::string& line);
    // The session's handshake proved a trusted peer: its lines are written
    // whole from now on, and those that waited are handed back, in order,
    // to be written now.
    [[nodiscard]] std::vector<std::string> trusted(uint64_t session);
    // The session's handshake proved a peer that is not trusted: if its
    // lines were waiting, the session is left out.
    void not_trusted(uint64_t session);
    // A notice that the session's peer connected or that it ended: written
    // when the session is.
    bool notice(uint64_t session);
    // The session with this serial ended, for `reason`.
    void ended(uint64_t session, const std::string& reason);

    // The line that says what was left out in a minute that is over by now
    // (none when nothing was); `now` past every minute (at stop) closes the
    // open one.
    std::optional<std::string> summary(double now);
    void clear();

    // Lines counted in the open minute, for tests.
    size_t used() const { return used_; }

private:
    enum class Place { logged, waiting, left_out, trusted };
    struct Waiting {
        StrangerLine kind = StrangerLine::session;
        std::string line;
    };
    struct Seen {
        std::string address;
        Place place = Place::logged;
        size_t lines = 0;                  // written while logged
        std::optional<double> counted_in;  // the minute its lines were counted in
        std::vector<Waiting> waiting;
    };

    // Opens a minute when none is.
    void open_window();
    // Forgets the open minute and what it counted.
    void close_window();
    void leave_out(StrangerLine kind, const std::string& address, size_t lines);
    void leave_out_session(Seen& seen);

    double now_ = 0.0;
    std::optional<double> opened_at_;
    size_t used_ = 0;
    std::unordered_map<uint64_t, Seen> sessions_;
    // Left out in the open minute.
    size_t left_lines_ = 0;
    size_t left_sessions_ = 0;
    std::map<StrangerLine, size_t> left_by_kind_;
    std::map<std::string, size_t> left_ended_;  // sessions left out, by how they ended
    std::unordered_map<std::string, size_t> left_by_address_;
    size_t left_elsewhere_ = 0;  // lines from addresses past kAddressesCounted
};

}  // namespace kelvane::plugin::murmel
