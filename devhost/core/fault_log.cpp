/*
 * Collects faults under one mutex so any thread can record or read them. Each fault is kept in
 * arrival order and, while echo is on, printed to standard error with control characters escaped.
 * all returns a copy; take returns the faults and empties the log.
 */
#include "devhost/core/fault_log.h"

#include <cstdio>

#include "devhost/base/plugin.h"
#include "devhost/base/text_quote.h"

namespace kelvane::devhost {

std::string describe(const Fault& fault) {
    return fault.plugin + ": " + fault.op + ": " + fault.message;
}

void FaultLog::record(Fault fault) {
    std::lock_guard lock(mutex_);
    // Printing inside the lock keeps the echoed lines in the same order as the stored faults.
    if (echo_) std::fprintf(stderr, "devhost fault: %s\n", escape_controls(describe(fault)).c_str());
    faults_.push_back(std::move(fault));
}

void FaultLog::record(const Plugin* plugin, std::string op, std::string message) {
    // A null plug-in is recorded under the name "host".
    record(Fault{plugin ? plugin->name() : std::string("host"), std::move(op), std::move(message)});
}

std::vector<Fault> FaultLog::all() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

std::vector<Fault> FaultLog::take() {
    std::lock_guard lock(mutex_);
    std::vector<Fault> out;
    // The swap leaves faults_ empty, so a later fault starts a fresh list.
    out.swap(faults_);
    return out;
}

size_t FaultLog::count() const {
    std::lock_guard lock(mutex_);
    return faults_.size();
}

bool FaultLog::contains(std::string_view op, std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const Fault& f : faults_) {
        // An empty op matches faults of every op.
        if (!op.empty() && f.op != op) continue;
        if (f.message.find(text) != std::string::npos) return true;
    }
    return false;
}

void FaultLog::set_echo(bool echo) {
    std::lock_guard lock(mutex_);
    echo_ = echo;
}

}  // namespace kelvane::devhost
