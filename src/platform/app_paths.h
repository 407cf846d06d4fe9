#pragma once
#include <string>
#include <string_view>

namespace kelvane::platform {

// The user's application-data folder: APPDATA when set, else XDG_DATA_HOME,
// else ~/.local/share. Empty when none can be found.
std::string app_data_dir();

// Joins two path pieces with '/' (one separator, whatever either side ends with).
std::string join_path(std::string_view base, std::string_view leaf);

// The value of an environment variable, empty when unset.
std::string env_var(const char* name);

}  // namespace kelvane::platform
