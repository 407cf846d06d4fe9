#pragma once
#include <string>
#include <string_view>

namespace kelvane::platform {

// The user's application-data folder: APPDATA when set, else XDG_DATA_HOME,
// else ~/.local/share. Empty when none can be found.
std::string app_data_dir();

// A folder of the user's for what a program keeps only while it runs (its
// locks), the same for every copy of it whatever data folder each was given:
// XDG_RUNTIME_DIR when set, else LOCALAPPDATA (where Windows keeps it), else
// ~/.local/state. Empty when none can be found.
std::string running_state_dir();

// The user's home folder: HOME when set, else USERPROFILE (where Windows
// keeps it). Empty when neither is set.
std::string home_dir();

// `path` with a leading "~" (alone, or before '/' or '\\') standing for the
// home folder, as a shell reads it. Any other path ("~user", "a/~") is kept as
// it is, and so is "~" while no home folder is known.
std::string expand_home(std::string_view path);

// Why expand_home leaves `path` as it is although it begins with the "~" that
// stands for the home folder: no home folder is known ("~ could not be
// expanded because HOME is not set"). Empty when the path does not begin so,
// or the home folder is known.
std::string home_unknown_reason(std::string_view path);

// Joins two path pieces with '/' (one separator, whatever either side ends with).
std::string join_path(std::string_view base, std::string_view leaf);

// The folder a path's last component lies in, with either separator ("." for
// a bare name), and that last component.
std::string parent_dir(std::string_view path);
std::string last_component(std::string_view path);

// The value of an environment variable, empty when unset.
std::string env_var(const char* name);

}  // namespace kelvane::platform
