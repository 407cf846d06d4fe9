#pragma once
// A minimal child-process runner for the tests of the yt-dlp search provider,
// with the contract the provider expects of the plug-in's process runner: the
// child runs in a process group of its own with standard output and standard
// error captured, and the whole group is killed when the cancel flag is set or
// the time-out passes; it returns only after the child has ended.

#include <atomic>
#include <string>
#include <vector>

#include "rivulo/search/child_run.h"

namespace rivulo_testkit {

kelvane::plugin::rivulo::ChildRunResult run_child(const std::vector<std::string>& argv, int timeout_ms,
                                                  const std::atomic<bool>* cancel);

}  // namespace rivulo_testkit
