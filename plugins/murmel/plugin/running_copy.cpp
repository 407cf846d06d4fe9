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

}  // namespace

bool RunningCopy::claim(uint64_t node_id, const std::string& history_path) {
    const std::string folder = platform::parent_dir(history_path);
    std::string why;
    if (!platform::make_private_dir(folder, &why)) {
        // The stores find the same folder missing, and say so where the person looks.
        shared_.log.info("Not checked whether murmel runs already for this device: " + why);
        return true;
    }
    const std::string path = folder + "/murmel_" + std::to_string(node_id) + ".lock";
    const platform::LockAttempt attempt = lock_.acquire(path, platform::this_process_label() + started_at());
    if (attempt.outcome == platform::LockOutcome::held) return true;
    if (attempt.outcome == platform::LockOutcome::failed) {
        shared_.log.warn("Not checked whether murmel runs already for this device: " + attempt.detail);
        return true;
    }
    // The holder writes its line just after it locks: one caught in between
    // is named as what it is.
    const std::string holder =
        attempt.detail.empty() ? std::string("another copy that is just starting") : attempt.detail;
    note_ = "Not started: murmel runs already for this device (" + holder + ")";
    const std::string text =
        "Not started: murmel already runs with this profile's device identity and the data folder " + folder + " (" +
        holder +
        "). Two copies would take each other's messages. Use that copy, or quit it and then "
        "start murmel here again.";
    shared_.log.error(text + " Its lock: " + path);
    shared_.notices.tell(text, NoticeLevel::error, 15);
    return false;
}

}  // namespace kelvane::plugin::murmel
