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

// Why read_host_file gave nothing, as a person reads it: "no such file", "it
// is a folder", "the file is empty", else "it cannot be read".
[[nodiscard]] std::string unreadable_reason(HostApi host, const std::string& path);

}  // namespace kelvane::plugin::lumetta
