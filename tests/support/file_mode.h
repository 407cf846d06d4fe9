#pragma once
// Permission bits of what a test made, and a umask of the test's choosing
// while it runs.

#include <sys/stat.h>

#include <string>

namespace kelvane::test_support {

// The permission bits (at most 0777) of what `path` names, a link itself
// rather than what it points to; -1 when nothing has that name.
inline int file_mode(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return -1;
    return static_cast<int>(info.st_mode & 0777);
}

// Sets the process's umask while it lives and puts the earlier one back.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t saved_;
};

}  // namespace kelvane::test_support
