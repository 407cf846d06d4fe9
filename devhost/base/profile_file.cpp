#include "devhost/base/profile_file.h"

#include "platform/private_file.h"

namespace kelvane::devhost {

ProfileRead ProfileFile::read(std::string& text, std::string* error) {
    if (path_.empty()) return ProfileRead::missing;
    std::string why;
    switch (platform::read_private_file(path_, text, &why)) {
        case platform::PrivateRead::missing:
            return ProfileRead::missing;
        case platform::PrivateRead::ok:
            return ProfileRead::ok;
        case platform::PrivateRead::open_to_others:
            open_to_others_ = true;
            break;
        case platform::PrivateRead::failed:
            break;
    }
    refuse(why, error);
    return ProfileRead::failed;
}

bool ProfileFile::refuse(std::string why, std::string* error) {
    broken_ = std::move(why);
    if (error) *error = broken_;
    return false;
}

bool ProfileFile::write(const std::string& text, std::string* error) const {
    if (!broken_.empty()) {
        // Why it could not be read was said once, when the host started: repeating it at
        // every refused write would bury it.
        if (error) *error = "left unchanged because it could not be read when the host started: " + path_;
        return false;
    }
    if (path_.empty()) return true;
    return platform::write_private_file(path_, text, error);
}

}  // namespace kelvane::devhost
