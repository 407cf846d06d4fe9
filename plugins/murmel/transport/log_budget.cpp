#include "murmel/transport/log_budget.h"

namespace kelvane::plugin::murmel {

bool LogBudget::admit_line(uint64_t session, const std::string& address, double now) {
    if (session == 0) return true;
    auto [it, first] = seen_.try_emplace(session);
    if (first) {
        it->second.address = address;
        it->second.logged = sessions_.add(address, now).count <= kSessionsPerMinute;
    }
    if (it->second.logged) return true;
    ++left_out_[it->second.address].lines;
    return false;
}

bool LogBudget::admit_notice(const std::string& about, double now) {
    return notices_.add(about, now).count <= kNoticesPerMinute;
}

void LogBudget::ended(uint64_t session, const std::string& reason) {
    const auto it = seen_.find(session);
    if (it == seen_.end()) return;
    if (!it->second.logged) ++left_out_[it->second.address].ended[reason];
    seen_.erase(it);
}

std::vector<std::string> LogBudget::summaries(double now) {
    std::vector<std::string> said;
    for (const auto& closed : sessions_.forget_closed(now)) {
        const auto left = left_out_.find(closed.key);
        if (closed.count > kSessionsPerMinute) {
            std::string line = closed.key + ": " + std::to_string(closed.count - kSessionsPerMinute) +
                               " more sessions within a minute were not logged line by line";
            if (left != left_out_.end()) {
                line += " (" + std::to_string(left->second.lines) + " lines)";
                std::string reasons;
                for (const auto& [reason, count] : left->second.ended) {
                    reasons += (reasons.empty() ? "" : ", ") + reason + " " + std::to_string(count);
                }
                if (!reasons.empty()) line += "; they ended: " + reasons;
            }
            said.push_back(std::move(line));
        }
        if (left != left_out_.end()) left_out_.erase(left);
    }
    for (const auto& closed : notices_.forget_closed(now)) {
        if (closed.count <= kNoticesPerMinute) continue;
        said.push_back(closed.key + ": " + std::to_string(closed.count - kNoticesPerMinute) +
                       " more notices of its sessions connecting and ending within a minute were left out");
    }
    return said;
}

void LogBudget::clear() {
    sessions_.clear();
    notices_.clear();
    seen_.clear();
    left_out_.clear();
}

}  // namespace kelvane::plugin::murmel
