#pragma once
// How the yt-dlp search provider runs its child process: a seam over the
// process runner, so the provider can be given the real one or a stand-in.
// The runner starts argv[0] with the other arguments in the calling process's
// directory, captures standard output and standard error, and kills the child
// when the cancel flag (which may be null) is set or the time-out passes,
// returning only after the child has ended.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace kelvane::plugin::rivulo {

struct ChildRunResult {
    bool ok = false;         // ran and exited with code 0
    bool timed_out = false;  // killed at the time-out (false after a cancel)
    std::string standard_output;
    std::string standard_error;
    std::string error_text;  // why ok is false, e.g. "Process exited with code 1"
};

using ChildRunner = std::function<ChildRunResult(const std::vector<std::string>& argv, int timeout_ms,
                                                 const std::atomic<bool>* cancel)>;

}  // namespace kelvane::plugin::rivulo
