#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "plugin_support/host_api.h"

namespace kelvane::plugin::lumetta {

// Shader files are read only up to this many bytes.
inline constexpr uint64_t kMaxShaderFileBytes = 1048576;

// The host's record of a path; nothing when stat_file fails.
[[nodiscard]] std::optional<FileStat> stat_host_file(HostApi host, const std::string& path);

// The whole file (its first kMaxShaderFileBytes bytes when longer), or an
// empty text when it is missing, a folder, empty or unreadable.
[[nodiscard]] std::string read_host_file(HostApi host, const std::string& path);

}  // namespace kelvane::plugin::lumetta
