#pragma once
#include <string>

namespace kelvane::platform {

// Creates the folder (and missing parents) readable only by the user; an
// existing folder is left as it is. False with a reason on failure.
[[nodiscard]] bool make_private_dir(const std::string& path, std::string* error);

enum class PrivateRead { ok, missing, failed };

// Reads a whole file that must be a regular file owned by the user and not
// readable or writable by anyone else; anything else is refused (Failed).
PrivateRead read_private_file(const std::string& path, std::string& out, std::string* error);

// Replaces the file's content atomically (a new file beside it, renamed over
// it); the new file is readable only by the user from the moment it exists.
[[nodiscard]] bool write_private_file(const std::string& path, const std::string& data, std::string* error);

}  // namespace kelvane::platform
