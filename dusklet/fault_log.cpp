/*
 * Keeps a mutex-guarded list of caught faults in arrival order, optionally echoing each to
 * standard error as it is recorded; readers get a copy, a count or a search by operation and
 * message text.
 */
#include "dusklet/fault_log.h"

#include <cstdio>

namespace kelvane::dusklet {

void FaultLog::record(Fault fault) {
    std::lock_guard lock(mutex_);
    if (echo_) std::fprintf(stderr, "dusklet fault: %s: %s\n", fault.op.c_str(), fault.message.c_str());
    faults_.push_back(std::move(fault));
}

std::vector<Fault> FaultLog::all() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

size_t FaultLog::count() const {
    std::lock_guard lock(mutex_);
    return faults_.size();
}

bool FaultLog::contains(std::string_view op, std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const Fault& f : faults_) {
        // An empty op matches every fault, and an empty text matches any message because find of
        // an empty view returns 0.
        if (!op.empty() && f.op != op) continue;
        if (f.message.find(text) != std::string::npos) return true;
    }
    return false;
}

void FaultLog::clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

void FaultLog::set_echo(bool echo) {
    std::lock_guard lock(mutex_);
    echo_ = echo;
}

}  // namespace kelvane::dusklet
