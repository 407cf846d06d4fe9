#include "murmel/plugin/running_copy.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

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

// The nearest part of `folder` that stands, when it is no folder: what keeps
// the folder from being made. Empty when nothing stands in its way.
std::string non_folder_in_path(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::path part(folder); !part.empty(); part = part.parent_path()) {
        const fs::file_status status = fs::status(part, error);
        if (fs::exists(status)) return fs::is_directory(status) ? std::string() : part.string();
        if (part == part.parent_path()) break;
    }
    return {};
}

// Each fix ends the same way: the check is made only as murmel starts.
constexpr const char* kThenStartAgain = ", then quit murmel and start it again";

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
        say_unchecked("no running-state folder is set",
                      "no folder for running programs is set (XDG_RUNTIME_DIR, LOCALAPPDATA or HOME)",
                      std::string("Set XDG_RUNTIME_DIR to a folder of yours") + kThenStartAgain);
        return true;
    }
    const std::string folder = platform::join_path(base, "kelvane/murmel");
    std::string why;
    if (!platform::make_private_dir(folder, &why)) {
        say_lock_folder_unusable(folder, why);
        return true;
    }
    const std::string path = folder + "/device_" + std::to_string(node_id) + ".lock";
    const platform::LockAttempt attempt = device_lock_.acquire(path, holder);
    if (attempt.outcome == platform::LockOutcome::held) return true;
    if (attempt.outcome == platform::LockOutcome::failed) {
        say_unchecked("cannot lock " + path, "the lock " + path + " cannot be taken: " + attempt.detail,
                      "Make " + path + " a file you may write, or move it away" + kThenStartAgain);
        return true;
    }
    refuse(holder_named(attempt), "this profile's device identity", path);
    return false;
}

void RunningCopy::say_lock_folder_unusable(const std::string& folder, const std::string& why) {
    const std::string in_the_way = non_folder_in_path(folder);
    if (in_the_way.empty()) {
        say_unchecked("cannot use " + folder, "the lock folder " + folder + " cannot be made (" + why + ")",
                      "Make " + folder + " a folder you may write to" + kThenStartAgain);
        return;
    }
    const std::string is_what =
        std::filesystem::is_regular_file(in_the_way) ? " is a file, not a folder" : " is not a folder";
    say_unchecked(in_the_way + is_what, "the lock folder " + folder + " cannot be made: " + in_the_way + is_what,
                  "Move " + in_the_way + " away (murmel makes the folder itself)" + kThenStartAgain);
}

void RunningCopy::say_unchecked(const std::string& short_cause, const std::string& cause, const std::string& fix) {
    // A copy with another data folder would run beside this one unseen, each
    // taking some of the other's messages: said where the person looks, not
    // only in the log.
    note_ = "Not checked for a second copy: " + short_cause;
    const std::string text =
        "Not checked whether murmel runs already with this device identity and another data "
        "folder: " +
        cause + ". Two such copies would take each other's messages. " + fix + ".";
    shared_.log.warn(text);
    shared_.notices.tell(text, NoticeLevel::warn, 15);
}

void RunningCopy::refuse(const std::string& holder, const std::string& where, const std::string& lock_path) {
    note_ = "Not started: murmel runs already for this device (" + holder + ")";
    refusal_ = "murmel already runs with " + where + " (" + holder + ")";
    const std::string text = "Not started: " + refusal_ +
                             ". Two copies would take each other's messages. Use that copy, or quit it and then "
                             "start murmel here again.";
    shared_.log.error(text + " Its lock: " + lock_path);
    shared_.notices.tell(text, NoticeLevel::error, 15);
}

void RunningCopy::say_name_is_changed_in_the_running_copy() const {
    shared_.notices.tell("Name not changed: this murmel did not start, because " + refusal_ +
                             ". Change the name in that copy, which keeps murmel's configuration",
                         NoticeLevel::warn, 8);
}

}  // namespace kelvane::plugin::murmel
