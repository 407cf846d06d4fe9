/*
 * Makes the profile folder and its logs folder, noting why if either fails, and joins file names
 * onto the folder.
 */
#include "devhost/core/host_profile.h"

#include "platform/app_paths.h"
#include "platform/private_file.h"

namespace kelvane::devhost {

HostProfile::HostProfile(std::string dir) : dir_(std::move(dir)) {
    if (dir_.empty()) return;
    std::string why;
    // Short-circuit: logs is tried only after the folder was made. The first failure's reason
    // becomes both error_ and a start-up problem.
    if (!platform::make_private_dir(dir_, &why) ||
        !platform::make_private_dir(platform::join_path(dir_, "logs"), &why)) {
        error_ = why;
        problems_.push_back(why);
    }
}

std::string HostProfile::path(std::string_view leaf) const {
    // Without a folder the empty path means the file is kept in memory.
    return dir_.empty() ? std::string() : platform::join_path(dir_, std::string(leaf));
}

}  // namespace kelvane::devhost
