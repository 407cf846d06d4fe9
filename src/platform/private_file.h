#pragma once
// Files and folders only their owner may read: the profile, and whatever the
// plug-ins keep under the application-data folder (which the shipped
// platform's per-user folder keeps private the same way).
#include <sys/types.h>

#include <cstdio>
#include <string>

struct stat;

namespace kelvane::platform {

// Creates the folder (and missing parents) readable only by the user; an
// existing folder is left as it is. False with a reason on failure.
[[nodiscard]] bool make_private_dir(const std::string& path, std::string* error);

// Makes an empty file readable and writable only by the user when nothing has
// its name yet; an existing file is left as it is (never opened). Something
// that opens or creates the file by name afterwards (SQLite) then finds it
// private. False with a reason on failure.
[[nodiscard]] bool make_private_file(const std::string& path, std::string* error);

// A new file opened for writing, readable and writable only by the user from
// the moment it exists; null when it cannot be made, also when something (a
// link included) already has its name.
[[nodiscard]] std::FILE* create_private_file(const std::string& path);

// open_to_others: a regular file of the user's that others may read or write
// (chmod 600 makes it private); failed: anything else that kept it unread.
enum class PrivateRead { ok, missing, open_to_others, failed };

// Reads a whole file that must be a regular file owned by the user and not
// readable or writable by anyone else; anything else is refused.
[[nodiscard]] PrivateRead read_private_file(const std::string& path, std::string& out, std::string* error);

// Whether what `status` describes may be read as a private file of `user`:
// ok, or open_to_others / failed with why not in `error`, said as what it is
// (a folder, another user's file, a file others may read). Never missing.
[[nodiscard]] PrivateRead classify_private_file(const std::string& path, const struct stat& status, uid_t user,
                                                std::string* error);

// Replaces the file's content atomically (a new file beside it, renamed over
// it); the new file is readable only by the user from the moment it exists.
[[nodiscard]] bool write_private_file(const std::string& path, const std::string& data, std::string* error);

}  // namespace kelvane::platform
