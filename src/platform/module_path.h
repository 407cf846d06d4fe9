#pragma once
#include <string>

namespace kelvane::platform {

// The absolute path of the loaded module (shared library or program) that
// holds `address`, without changing its reference count; empty when unknown.
std::string module_path_containing(const void* address);

}  // namespace kelvane::platform
