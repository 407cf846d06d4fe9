#include "murmel/transport/log_budget.h"

namespace kelvane::plugin::murmel {

bool LogBudget::admit(const std::string& about, double now) {
    if (about.empty()) return true;
    return lines_.add(about, now).count <= kLinesPerMinute;
}

void LogBudget::ended(const std::string& about, const std::string& reason) {
    // Its close was logged (or counted) just before: the minute is open.
    if (about.empty() || lines_.count(about) == 0) return;
    ++ended_[about][reason];
}

std::vector<std::string> LogBudget::summaries(double now) {
    std::vector<std::string> said;
    for (const auto& closed : lines_.forget_closed(now)) {
        const auto ended = ended_.find(closed.key);
        if (closed.count > kLinesPerMinute) {
            std::string line = closed.key + ": " + std::to_string(closed.count - kLinesPerMinute) +
                               " more log lines of its sessions within a minute were left out";
            if (ended != ended_.end()) {
                size_t sessions = 0;
                std::string reasons;
                for (const auto& [reason, count] : ended->second) {
                    sessions += count;
                    reasons += (reasons.empty() ? "" : ", ") + reason + " " + std::to_string(count);
                }
                line += "; " + std::to_string(sessions) + " of its sessions ended in that minute (" + reasons + ")";
            }
            said.push_back(std::move(line));
        }
        if (ended != ended_.end()) ended_.erase(ended);
    }
    return said;
}

void LogBudget::clear() {
    lines_.clear();
    ended_.clear();
}

}  // namespace kelvane::plugin::murmel
