#include "murmel/store/passing_history.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/private_file.h"

namespace kelvane::plugin::murmel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLockSuffix = ".lock";
constexpr int kClaimAttempts = 8;

// The run a folder entry belongs to: its name up to the first of ".db",
// "_blobs" and ".lock".
std::string stem_of(const std::string& name) {
    size_t end = name.size();
    for (const char* suffix : {".db", "_blobs", kLockSuffix}) {
        const size_t at = name.find(suffix);
        if (at != std::string::npos && at < end) end = at;
    }
    return name.substr(0, end);
}

// Whether a running process holds the lock file at `path`.
bool held_by_a_run(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

void remove_ended_runs(const std::string& folder, const std::string& own_stem) {
    std::error_code error;
    std::set<std::string> running;
    std::set<std::string> seen;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        seen.insert(stem_of(name));
        if (name.size() > std::strlen(kLockSuffix) && name.ends_with(kLockSuffix) &&
            held_by_a_run(entry.path().string()))
            running.insert(stem_of(name));
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string stem = stem_of(entry.path().filename().string());
        if (stem == own_stem || running.count(stem) != 0) continue;
        // Not read: what cannot be removed now is tried again at the next start.
        (void)fs::remove_all(entry.path(), error);
    }
}

}  // namespace

PassingHistory::~PassingHistory() {
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::string PassingHistory::claim(const std::string& folder, const std::string& stem, std::string* error) {
    if (!platform::make_private_dir(folder, error)) return {};
    remove_ended_runs(folder, stem);
    const std::string lock_path = folder + "/" + stem + kLockSuffix;
    for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
        const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) break;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Another run of the same device holds it: not this run's to take.
            ::close(fd);
            if (error != nullptr) *error = lock_path + " is held by another run";
            return {};
        }
        // A starting run may have removed the lock file between its making and
        // its locking here: only the file still under that name counts.
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && ::lstat(lock_path.c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
            opened.st_dev == named.st_dev) {
            folder_ = folder;
            stem_ = stem;
            lock_fd_ = fd;
            return folder + "/" + stem + ".db";
        }
        ::close(fd);
    }
    if (error != nullptr) *error = "cannot make the lock file " + lock_path + " (" + std::strerror(errno) + ")";
    return {};
}

void PassingHistory::remove() {
    if (lock_fd_ < 0) return;
    std::error_code error;
    for (const char* suffix : {".db", ".db-wal", ".db-shm", ".db-journal", "_blobs"})
        (void)fs::remove_all(folder_ + "/" + stem_ + suffix, error);
    (void)fs::remove(folder_ + "/" + stem_ + kLockSuffix, error);
    ::close(lock_fd_);
    lock_fd_ = -1;
}

}  // namespace kelvane::plugin::murmel
