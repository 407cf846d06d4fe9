/*
 * Runs the child through run_process and converts its result field by field into a ChildRunResult,
 * moving the captured output and error texts.
 */
#include "rivulo/search/process_child_runner.h"

#include <utility>

#include "rivulo/playback/process_runner.h"

namespace kelvane::plugin::rivulo {

ChildRunResult run_child_process(const std::vector<std::string>& argv, int timeout_ms,
                                 const std::atomic<bool>* cancel) {
    ProcessResult run = run_process(argv, timeout_ms, std::string(), nullptr, cancel);
    ChildRunResult out;
    // The flags are copied as given; the texts are moved out of run, which is dropped on return.
    out.ok = run.ok;
    out.timed_out = run.timed_out;
    out.standard_output = std::move(run.stdout_text);
    out.standard_error = std::move(run.stderr_text);
    out.error_text = std::move(run.error_text);
    return out;
}

}  // namespace kelvane::plugin::rivulo
