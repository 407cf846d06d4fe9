#pragma once
// Runs an external program as a child process on the calling thread: collects
// all it writes to standard output and standard error, waits for it under a
// time limit and an optional cancel flag, and reports how it ended. Callers run
// it on worker threads (it blocks for the child's whole life).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace kelvane::plugin::rivulo {

struct ProcessResult {
    bool ok = false;          // ran to its end by itself with exit code 0
    int32_t exit_code = -1;   // -1 unless it exited by itself
    bool timed_out = false;   // killed because the time limit passed
    int32_t term_signal = 0;  // the signal that ended it when it did not exit by itself and was not
                              // killed for time or on the cancel flag (e.g. a crash, or the slot)
    std::string stdout_text;  // every byte, as received
    std::string stderr_text;
    std::string error_text;  // empty when ok
};

// Where a running child can be reached from other threads, to end it at once.
// run_process fills it while the child runs and empties it before the child
// is reaped, both under the slot's lock, and terminate() kills under the same
// lock: a terminate() can never reach a process that reused the child's id.
class ProcessSlot {
public:
    ProcessSlot() = default;
    ProcessSlot(const ProcessSlot&) = delete;
    ProcessSlot& operator=(const ProcessSlot&) = delete;

    // Kills the child and its process group; false when no child is running.
    bool terminate();
    bool occupied() const;

private:
    friend ProcessResult run_process(const std::vector<std::string>&, int32_t, const std::string&, ProcessSlot*,
                                     const std::atomic<bool>*);
    void attach(const platform::ChildProcess& child);
    void detach();

    mutable std::mutex mutex_;
    platform::ChildProcess child_;
};

// Ends the child in the slot, if any (null: nothing).
void terminate_process(ProcessSlot* slot);

// argv: the program's path, then its arguments. timeout_ms <= 0: no limit.
// An empty working directory keeps the caller's. The cancel flag is read
// between waits of 250 ms; the time limit likewise, counted from the start of
// the wait. Error texts: "Empty argv", the start failure ("posix_spawn failed
// (error N)"), "Process cancelled", "Process timed out after T ms", "Process
// exited with code C", "Process killed by signal S".
[[nodiscard]] ProcessResult run_process(const std::vector<std::string>& argv, int32_t timeout_ms,
                                        const std::string& working_directory, ProcessSlot* slot,
                                        const std::atomic<bool>* cancel);

}  // namespace kelvane::plugin::rivulo
