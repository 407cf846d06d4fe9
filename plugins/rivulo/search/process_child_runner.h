#pragma once
// The yt-dlp search provider's child runner over the plug-in's process runner.

#include <atomic>
#include <string>
#include <vector>

#include "rivulo/search/child_run.h"

namespace kelvane::plugin::rivulo {

// Runs argv through run_process in the caller's directory, with no process slot.
[[nodiscard]] ChildRunResult run_child_process(const std::vector<std::string>& argv, int timeout_ms,
                                               const std::atomic<bool>* cancel);

}  // namespace kelvane::plugin::rivulo
