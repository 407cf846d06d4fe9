#pragma once
#include <string>
#include <string_view>

namespace kelvane::platform {

// The user's application-data folder: APPDATA when set, else XDG_DATA_HOME,
// else ~/.local/share. Empty when none can be found.
std::string app_data_dir();

// Joins two path pieces with '/' (one separator, whatever either side ends with).
std::string join_path(std::string_view base, std::string_view leaf);

// The folder a path's last component lies in, with either separator ("." for
// a bare name), and that last component.
std::string parent_dir(std::string_view path);
std::string last_component(std::string_view path);

// The value of an environment variable, empty when unset.
std::string env_var(const char* name);

}  // namespace kelvane::platform
