#pragma once
// One running or finished request of the search or browse service.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "rivulo/search/job_key.h"

namespace kelvane::plugin::rivulo {

struct ServiceJob {
    ServiceJob(uint64_t session, uint64_t gen) : session_id(session), generation(gen) {}

    const uint64_t session_id;
    const uint64_t generation;
    // Set by a cancel and by the service's destructor; read by the provider.
    std::atomic<bool> cancel{false};
    std::thread worker;
    // Set by the worker as its last step; the host thread joins only done jobs
    // (and every job when the service goes).
    std::atomic<bool> done{false};

    JobKey key() const { return {session_id, generation}; }
};

// Starts a worker thread running `work`; throws (as std::thread does) or
// returns a thread that is not joinable when no thread could be made.
using WorkerLauncher = std::function<std::thread(std::function<void()> work)>;

inline std::thread launch_std_thread(std::function<void()> work) {
    return std::thread(std::move(work));
}

}  // namespace kelvane::plugin::rivulo
