#pragma once
// Questions about paths in the file system.
#include <string>

namespace kelvane::platform {

// Something exists at `path` (a link counts by what it points to); false for
// an empty path.
[[nodiscard]] bool path_exists(const std::string& path);

// `path` with the links, "." and ".." of its longest existing leading part
// resolved against the file system and the rest tidied as text (as
// std::filesystem::weakly_canonical); the path unchanged when not even its
// first part can be resolved.
std::string real_path(const std::string& path);

}  // namespace kelvane::platform
