#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::vistrel {

// `path` joined to `base` when relative, with "." and empty pieces dropped and
// ".." taking away the piece before it. Purely textual: symbolic links are
// left as they are and nothing needs to exist. `base` must be absolute.
std::string normalise_path(std::string_view base, std::string_view path);

// `path` made absolute against the current directory; nothing when the current
// directory cannot be found.
std::optional<std::string> absolute_path(const std::string& path);

}  // namespace kelvane::vistrel
