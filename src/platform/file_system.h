#pragma once
// Folders and files by path: the few file-system calls that are not plain
// C stream reads and writes.
#include <cstdint>
#include <optional>
#include <string>

namespace kelvane::platform {

// Makes one folder (its parent must exist) with the mode the user's umask
// gives. True when it was made or a folder of that name is already there.
[[nodiscard]] bool make_dir(const std::string& path);

// The size of a regular file that can be opened for reading; none for a
// folder, a device, a missing or unreadable file.
std::optional<uint64_t> readable_file_size(const std::string& path);

enum class NewFileCopy {
    copied,  // the target was made and holds every byte of the source
    exists,  // something (a file, a folder, a link) already has the target's name; left alone
    failed,  // the source could not be read or the target not written; no target is left behind
};

// Copies `source` into a file made for it at `target` with the mode the
// user's umask gives. An existing file, or a link planted under that name, is
// never opened, followed or replaced.
[[nodiscard]] NewFileCopy copy_to_new_file(const std::string& source, const std::string& target);

// Something exists at `path` (a link counts by what it points to); false for
// an empty path.
[[nodiscard]] bool path_exists(const std::string& path);

// `path` with the links, "." and ".." of its longest existing leading part
// resolved against the file system and the rest tidied as text (as
// std::filesystem::weakly_canonical); the path unchanged when not even its
// first part can be resolved.
std::string real_path(const std::string& path);

}  // namespace kelvane::platform
