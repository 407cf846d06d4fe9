/*
 * Blocks a thread until a test opens its named gate or every gate, until its cancel flag turns
 * true, or until the generous wait runs out. open and open_all change shared state under the mutex
 * and then wake all waiters, which check each condition again.
 */
#include "tests/rivulo/support/gate.h"

#include <chrono>

#include "tests/support/wait_until.h"

namespace rivulo_testkit {

void Gates::open(const std::string& name) {
    {
        std::lock_guard lock(mutex_);
        opened_.insert(name);
    }
    changed_.notify_all();
}

void Gates::open_all() {
    {
        std::lock_guard lock(mutex_);
        all_open_ = true;
    }
    changed_.notify_all();
}

GateOutcome Gates::wait(const std::string& name, const std::atomic<bool>* cancel) {
    const auto give_up = std::chrono::steady_clock::now() + kelvane::test_support::kGenerousWait;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Opened is checked before cancelled, so a gate that is open and a flag that is set
        // together yield opened.
        if (all_open_ || opened_.contains(name)) return GateOutcome::opened;
        if (cancel != nullptr && cancel->load()) return GateOutcome::cancelled;
        if (std::chrono::steady_clock::now() >= give_up) return GateOutcome::gave_up;
        // The cancel flag has no notification of its own: look again soon.
        changed_.wait_for(lock, std::chrono::milliseconds(1));
    }
}

}  // namespace rivulo_testkit
