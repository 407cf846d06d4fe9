/*
 * path_exists makes one stat call. real_path hands the longest existing leading part of the path
 * to realpath and appends the rest lexically normalized.
 */
#include "platform/file_paths.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace kelvane::platform {

bool path_exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::string real_path(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path head(path);
    fs::path tail;
    // "/a/b/new/f" with only /a/b present grows tail to "new/f" while head shrinks to "/a/b",
    // which resolves. A relative path with nothing existing runs head down to empty and comes back
    // unchanged.
    while (!head.empty()) {
        char resolved[PATH_MAX];
        if (::realpath(head.c_str(), resolved) != nullptr) {
            return tail.empty() ? std::string(resolved) : (fs::path(resolved) / tail).lexically_normal().string();
        }
        const fs::path parent = head.parent_path();
        if (parent == head) break;
        tail = tail.empty() ? head.filename() : head.filename() / tail;
        head = parent;
    }
    return path;
}

}  // namespace kelvane::platform
