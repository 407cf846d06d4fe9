#include "murmel/plugin/running_copy.h"

#include <cstdio>
#include <ctime>

#include "platform/app_paths.h"
#include "platform/private_file.h"

namespace kelvane::plugin::murmel {
namespace {

// The hour and minute a copy started, which tells two copies of one program
// apart for the person.
std::string started_at() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return {};
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    return std::string(", since ") + text;
}

// The holder writes its line just after it locks: one caught in between is
// named as what it is.
std::string holder_named(const platform::LockAttempt& attempt) {
    return attempt.detail.empty() ? std::string("another copy that is just starting") : attempt.detail;
}

}  // namespace

bool RunningCopy::claim(uint64_t node_id, const std::string& history_path) {
    const std::string folder = platform::parent_dir(history_path);
    const std::string holder = platform::this_process_label() + started_at();
    if (!claim_folder(node_id, folder, holder)) return false;
    // The data folder is in the line, so that a copy started with another
    // one can say where this one keeps its history.
    if (claim_device(node_id, holder + ", data folder " + folder)) return true;
    folder_lock_.release();
    return false;
}

bool RunningCopy::claim_folder(uint64_t node_id, const std::string& folder, const std::string& holder) {
    std::string why;
    if (!platform::make_private_dir(folder, &why)) {
        // The stores find the same folder missing, and say so where the person looks.
        shared_.log.info("Not checked whether murmel runs already for this device: " + why);
        return true;
    }
    const std::string path = folder + "/murmel_" + std::to_string(node_id) + ".lock";
    const platform::LockAttempt attempt = folder_lock_.acquire(path, holder);
    if (attempt.outcome == platform::LockOutcome::held) return true;
    if (attempt.outcome == platform::LockOutcome::failed) {
        shared_.log.warn("Not checked whether murmel runs already for this device: " + attempt.detail);
        return true;
    }
    refuse(holder_named(attempt), "this profile's device identity and the data folder " + folder, path);
    return false;
}

bool RunningCopy::claim_device(uint64_t node_id, const std::string& holder) {
    const std::string base = platform::running_state_dir();
    if (base.empty()) {
        shared_.log.info(
            "Not checked whether murmel runs already for this device with another data folder: no folder for "
            "running programs (XDG_RUNTIME_DIR, LOCALAPPDATA or HOME) is set");
        return true;
    }
    const std::string folder = platform::join_path(base, "kelvane/murmel");
    std::string why;
    if (!platform::make_private_dir(folder, &why)) {
        shared_.log.warn("Not checked whether murmel runs already for this device with another data folder: " + why);
        return true;
    }
    const std::string path = folder + "/device_" + std::to_string(node_id) + ".lock";
    const platform::LockAttempt attempt = device_lock_.acquire(path, holder);
    if (attempt.outcome == platform::LockOutcome::held) return true;
    if (attempt.outcome == platform::LockOutcome::failed) {
        shared_.log.warn("Not checked whether murmel runs already for this device with another data folder: " +
                         attempt.detail);
        return true;
    }
    refuse(holder_named(attempt), "this profile's device identity", path);
    return false;
}

void RunningCopy::refuse(const std::string& holder, const std::string& where, const std::string& lock_path) {
    note_ = "Not started: murmel runs already for this device (" + holder + ")";
    const std::string text = "Not started: murmel already runs with " + where + " (" + holder +
                             "). Two copies would take each other's messages. Use that copy, or quit it and then "
                             "start murmel here again.";
    shared_.log.error(text + " Its lock: " + lock_path);
    shared_.notices.tell(text, NoticeLevel::error, 15);
}

}  // namespace kelvane::plugin::murmel
