/*
 * Finds the user's data, running-state and home folders from environment variables, and provides
 * small text helpers for paths. Each folder function tries its variables in a fixed order and
 * falls back to a folder under HOME. expand_home and home_unknown_reason share begins_at_home, so
 * a path that the first leaves unexpanded for want of a home folder is exactly one that the second
 * explains. parent_dir and last_component split at '/' or '\\', while join_path only trims and
 * adds '/'.
 */
#include "platform/app_paths.h"

#include <cstdlib>

namespace kelvane::platform {
namespace {

// A leading "~", alone or before a separator, as a shell reads it.
bool begins_at_home(std::string_view path) {
    return !path.empty() && path.front() == '~' && (path.size() == 1 || path[1] == '/' || path[1] == '\\');
}

}  // namespace

std::string env_var(const char* name) {
    // getenv gives null for an unset variable; both that and a variable set to "" come back empty,
    // so callers cannot tell them apart.
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string app_data_dir() {
    if (auto v = env_var("APPDATA"); !v.empty()) return v;
    if (auto v = env_var("XDG_DATA_HOME"); !v.empty()) return v;
    if (auto home = env_var("HOME"); !home.empty()) return join_path(home, ".local/share");
    return {};
}

std::string running_state_dir() {
    if (auto v = env_var("XDG_RUNTIME_DIR"); !v.empty()) return v;
    if (auto v = env_var("LOCALAPPDATA"); !v.empty()) return v;
    if (auto home = env_var("HOME"); !home.empty()) return join_path(home, ".local/state");
    return {};
}

std::string home_dir() {
    if (auto v = env_var("HOME"); !v.empty()) return v;
    return env_var("USERPROFILE");
}

std::string expand_home(std::string_view path) {
    if (!begins_at_home(path)) return std::string(path);
    const std::string home = home_dir();
    if (home.empty()) return std::string(path);
    if (path.size() == 1) return home;
    // substr(2) drops the "~" and the separator after it: "~/notes" with HOME "/home/u" becomes
    // join_path("/home/u", "notes"), which is "/home/u/notes".
    return join_path(home, path.substr(2));
}

std::string home_unknown_reason(std::string_view path) {
    if (!begins_at_home(path) || !home_dir().empty()) return {};
    return "~ could not be expanded because HOME is not set";
}

std::string join_path(std::string_view base, std::string_view leaf) {
    if (base.empty()) return std::string(leaf);
    if (leaf.empty()) return std::string(base);
    while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
    while (!leaf.empty() && leaf.front() == '/') leaf.remove_prefix(1);
    std::string out(base);
    if (out.back() != '/') out += '/';
    out += leaf;
    return out;
}

std::string parent_dir(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    // "a/b/c" gives "a/b", and a bare "file" gives ".".
    return slash == std::string_view::npos ? std::string(".") : std::string(path.substr(0, slash));
}

std::string last_component(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    // The part after the last separator: "a/b/c" gives "c", and "a/b/" gives an empty string.
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace kelvane::platform
