#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace kelvane::vistrel {

// The whole program: `args` without the program name; messages and frames go
// to `out`, which must be the stream on standard output, errors and usage to
// `err`. Returns the exit code, 0 or 1.
int run_vistrel(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace kelvane::vistrel
