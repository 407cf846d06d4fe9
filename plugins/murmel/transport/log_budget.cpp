/*
 * Keeps one shared budget for log lines about peers that are not trusted, and counts what it
 * leaves out. Single lines go through admit, admit_for_session or notice, and are written while
 * the open minute has room. A session's lines go through session_line: its first line either
 * reserves kLinesPerSession at once or makes the session wait. trusted and not_trusted then settle
 * a waiting session, and ended gives back the unused part of a reservation. summary reports and
 * resets the minute once it is kWindowSeconds old. advance_to must come before the other calls,
 * because the minute opens at now_.
 */
#include "murmel/transport/log_budget.h"

#include <algorithm>
#include <utility>

namespace kelvane::plugin::murmel {
namespace {

// The names the summary prints for each kind; "other" covers a value outside the enumerators.
const char* kind_name(StrangerLine kind) {
    switch (kind) {
        case StrangerLine::session:
            return "session lines";
        case StrangerLine::auth_failure:
            return "auth failures";
        case StrangerLine::refused_connection:
            return "refused connections";
        case StrangerLine::ignored_frame:
            return "ignored frames";
        case StrangerLine::dial:
            return "dials";
        case StrangerLine::notice:
            return "notices";
        case StrangerLine::held_frames:
            return "held frames";
    }
    return "other";
}

}  // namespace

// The minute opens at the first line counted, not on a fixed grid, so summary says nothing until a
// line has come.
void LogBudget::open_window() {
    if (!opened_at_) opened_at_ = now_;
}

// Lines with an empty address count only in the totals. Once kAddressesCounted distinct addresses
// are held, a line from a new address goes to left_elsewhere_, while addresses already held keep
// counting.
void LogBudget::leave_out(StrangerLine kind, const std::string& address, size_t lines) {
    if (lines == 0) return;
    left_lines_ += lines;
    // The sessions themselves are counted, not their lines.
    if (kind != StrangerLine::session) left_by_kind_[kind] += lines;
    if (address.empty()) return;
    auto it = left_by_address_.find(address);
    if (it == left_by_address_.end()) {
        if (left_by_address_.size() >= kAddressesCounted) {
            left_elsewhere_ += lines;
            return;
        }
        it = left_by_address_.emplace(address, 0).first;
    }
    it->second += lines;
}

// Each held line counts as one line left out, of its own kind and at the session's address; the
// session itself counts once.
void LogBudget::leave_out_session(Seen& seen) {
    for (const Waiting& waiting : seen.waiting) leave_out(waiting.kind, seen.address, 1);
    seen.waiting.clear();
    seen.place = Place::left_out;
    ++left_sessions_;
}

// With 300 lines used, the 301st call is refused and counted as left out.
bool LogBudget::admit(StrangerLine kind, const std::string& address) {
    open_window();
    if (used_ < kLinesPerMinute) {
        ++used_;
        return true;
    }
    leave_out(kind, address, 1);
    return false;
}

// A serial not seen yet counts as a single line with no address; a trusted session's lines are
// never counted.
bool LogBudget::admit_for_session(StrangerLine kind, uint64_t session) {
    const auto it = sessions_.find(session);
    if (it == sessions_.end()) return admit(kind, {});
    if (it->second.place == Place::trusted) return true;
    return admit(kind, it->second.address);
}

// A new serial reserves all ten lines only if they fit whole: with 295 used, 295 + 10 > 300, so
// the session waits.
bool LogBudget::session_line(uint64_t session, const std::string& address, StrangerLine kind, const std::string& line) {
    open_window();
    auto [it, first] = sessions_.try_emplace(session);
    Seen& seen = it->second;
    if (first) {
        seen.address = address;
        if (used_ + kLinesPerSession <= kLinesPerMinute) {
            seen.place = Place::logged;
            seen.counted_in = opened_at_;
            used_ += kLinesPerSession;
        } else {
            seen.place = Place::waiting;
        }
    }
    switch (seen.place) {
        case Place::trusted:
            return true;
        case Place::logged:
            // Its own lines past what it took at first count one by one.
            if (++seen.lines > kLinesPerSession) ++used_;
            return true;
        case Place::waiting:
            if (seen.waiting.size() < kHeldLinesPerSession) {
                seen.waiting.push_back({kind, line});
            } else {
                leave_out(kind, seen.address, 1);
            }
            return false;
        case Place::left_out:
            leave_out(kind, seen.address, 1);
            return false;
    }
    return false;
}

// operator[] makes an unseen serial trusted too, so its later lines pass uncounted. Waiting lines
// come back in the order they were held.
std::vector<std::string> LogBudget::trusted(uint64_t session) {
    Seen& seen = sessions_[session];
    std::vector<std::string> lines;
    switch (seen.place) {
        case Place::waiting:
            for (Waiting& waiting : seen.waiting) lines.push_back(std::move(waiting.line));
            seen.waiting.clear();
            break;
        case Place::logged:
            // What it took is given back, when its minute is still open.
            if (seen.counted_in && seen.counted_in == opened_at_) {
                used_ -= std::min(used_, std::max(seen.lines, kLinesPerSession));
            }
            break;
        case Place::left_out:
        case Place::trusted:
            break;
    }
    seen.place = Place::trusted;
    return lines;
}

// A logged session keeps its reservation; only a waiting one is dropped whole.
void LogBudget::not_trusted(uint64_t session) {
    const auto it = sessions_.find(session);
    if (it != sessions_.end() && it->second.place == Place::waiting) leave_out_session(it->second);
}

// A logged session's notices count against its own lines, exactly as session_line counts them.
bool LogBudget::notice(uint64_t session) {
    const auto it = sessions_.find(session);
    if (it == sessions_.end()) return admit(StrangerLine::notice, {});
    Seen& seen = it->second;
    switch (seen.place) {
        case Place::trusted:
            return true;
        case Place::logged:
            open_window();
            if (++seen.lines > kLinesPerSession) ++used_;
            return true;
        case Place::waiting:
        case Place::left_out:
            open_window();
            leave_out(StrangerLine::notice, seen.address, 1);
            return false;
    }
    return false;
}

// Erasing the entry means a later line with the same serial starts as a new session.
void LogBudget::ended(uint64_t session, const std::string& reason) {
    const auto it = sessions_.find(session);
    if (it == sessions_.end()) return;
    // A session that wrote less than it took gives the rest back to its minute.
    const Seen& seen = it->second;
    // With 3 lines written, 7 go back, but only within the minute that counted them.
    if (seen.place == Place::logged && seen.lines < kLinesPerSession && seen.counted_in == opened_at_) {
        used_ -= std::min(used_, kLinesPerSession - seen.lines);
    }
    if (it->second.place == Place::waiting) {
        open_window();
        leave_out_session(it->second);
    }
    if (it->second.place == Place::left_out) ++left_ended_[reason];
    sessions_.erase(it);
}

// Returns nothing while no minute is open or the open one is under kWindowSeconds old. Once the
// minute is over it closes it even when nothing was left out.
std::optional<std::string> LogBudget::summary(double now) {
    if (!opened_at_ || now - *opened_at_ < kWindowSeconds) return std::nullopt;
    std::optional<std::string> said;
    if (left_lines_ != 0) {
        std::string line = std::to_string(left_lines_) +
                           " lines about peers that are not trusted were left out of the log within a minute: ";
        std::string kinds;
        const auto add = [&](std::string part) { kinds += (kinds.empty() ? "" : ", ") + std::move(part); };
        if (left_sessions_ != 0) {
            std::string sessions = "sessions " + std::to_string(left_sessions_);
            std::string ends;
            for (const auto& [reason, count] : left_ended_)
                ends += (ends.empty() ? "" : ", ") + reason + " " + std::to_string(count);
            if (!ends.empty()) sessions += " (they ended: " + ends + ")";
            add(std::move(sessions));
        }
        for (const auto& [kind, count] : left_by_kind_) add(std::string(kind_name(kind)) + " " + std::to_string(count));
        line += kinds;
        std::vector<std::pair<std::string, size_t>> addresses(left_by_address_.begin(), left_by_address_.end());
        // Most lines first, ties by address. With five addresses, three are named and the other
        // two are summed with left_elsewhere_. The summary says "more than 2" when left_elsewhere_
        // holds lines from addresses it could not count one by one.
        std::sort(addresses.begin(), addresses.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        if (!addresses.empty()) {
            line += "; from ";
            const size_t named = std::min(addresses.size(), kAddressesNamed);
            for (size_t i = 0; i < named; ++i) {
                line += (i == 0 ? "" : ", ") + addresses[i].first + " " + std::to_string(addresses[i].second);
            }
            size_t rest = left_elsewhere_;
            for (size_t i = named; i < addresses.size(); ++i) rest += addresses[i].second;
            if (rest != 0) {
                const size_t more = addresses.size() - named;
                line += " and " + std::to_string(rest) + " from " +
                        (left_elsewhere_ != 0 ? "more than " + std::to_string(more) : std::to_string(more)) +
                        " more addresses";
            }
        }
        said = std::move(line);
    }
    // sessions_ survives this, so an older session's counted_in no longer matches the next minute
    // and its give-backs do not touch it.
    close_window();
    return said;
}

void LogBudget::close_window() {
    opened_at_.reset();
    used_ = 0;
    left_lines_ = 0;
    left_sessions_ = 0;
    left_by_kind_.clear();
    left_ended_.clear();
    left_by_address_.clear();
    left_elsewhere_ = 0;
}

// Unlike close_window, this also forgets every session's place.
void LogBudget::clear() {
    close_window();
    sessions_.clear();
}

}  // namespace kelvane::plugin::murmel
