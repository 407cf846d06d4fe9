#pragma once
// The one way the child-process helpers start a program, shared by their
// sources; tests use child_process.h.

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace kelvane::test_support {

// Starts argv with the inherited environment changed by `env`; its pid, or -1.
// `search_path`: argv[0] is looked up on PATH (a name) rather than taken as a path.
pid_t spawn_child(const std::vector<std::string>& argv, const std::vector<EnvChange>& env,
                  posix_spawn_file_actions_t* actions, const posix_spawnattr_t* attributes, bool search_path);

}  // namespace kelvane::test_support
