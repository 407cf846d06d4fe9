#pragma once
#include <string>

namespace kelvane::platform {

// Opens a file with the desktop's associated program. The path is passed as a
// single argument, never through a shell. Returns false when nothing could be started.
[[nodiscard]] bool open_with_associated_program(const std::string& path);

}  // namespace kelvane::platform
