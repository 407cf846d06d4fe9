#include "murmel/store/passing_history.h"

#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/private_file.h"

namespace kelvane::plugin::murmel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLockSuffix = ".lock";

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

void remove_ended_runs(const std::string& folder, const std::string& own_stem) {
    std::error_code error;
    std::set<std::string> running;
    std::set<std::string> seen;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        seen.insert(stem_of(name));
        if (name.size() > std::strlen(kLockSuffix) && name.ends_with(kLockSuffix) &&
            platform::lock_held_by_a_process(entry.path().string()))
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

std::string PassingHistory::claim(const std::string& folder, const std::string& stem, std::string* error) {
    if (!platform::make_private_dir(folder, error)) return {};
    remove_ended_runs(folder, stem);
    const std::string lock_path = folder + "/" + stem + kLockSuffix;
    const platform::LockAttempt attempt = lock_.acquire(lock_path, platform::this_process_label());
    if (attempt.outcome == platform::LockOutcome::held) {
        folder_ = folder;
        stem_ = stem;
        return folder + "/" + stem + ".db";
    }
    if (error != nullptr) {
        // Held by another: a run of the same device still going, not this run's to take.
        *error = attempt.outcome == platform::LockOutcome::held_by_another
                     ? lock_path + " is held by another run"
                     : "cannot make the lock file: " + attempt.detail;
    }
    return {};
}

void PassingHistory::remove() {
    if (!lock_.held()) return;
    std::error_code error;
    for (const char* suffix : {".db", ".db-wal", ".db-shm", ".db-journal", "_blobs"})
        (void)fs::remove_all(folder_ + "/" + stem_ + suffix, error);
    lock_.release();
}

}  // namespace kelvane::plugin::murmel
