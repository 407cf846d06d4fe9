/*
 * Turns a path that cannot be sent into a short reason the user reads. It checks the path's kind
 * with stat first and tries to read it only after that. An empty result means nothing was found in
 * the way.
 */
#include "murmel/plugin/dropped_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/file_system.h"

namespace kelvane::plugin::murmel {

std::string why_not_sendable(const std::string& path) {
    struct stat info {};
    // stat only: opening a pipe to look at it would wait for a writer.
    if (::stat(path.c_str(), &info) != 0) {
        // Saved first, so no later call can change errno before the reason is chosen.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return "there is no such file";
        if (error == EACCES) return "permission denied on a folder above it";
        // Any other stat failure gets the system's own message.
        return std::strerror(error);
    }
    if (S_ISDIR(info.st_mode)) return "it is a folder; only files can be sent, so drop the files in it instead";
    if (S_ISFIFO(info.st_mode)) return "it is a pipe, not a file; only regular files can be sent";
    if (S_ISSOCK(info.st_mode)) return "it is a socket, not a file; only regular files can be sent";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return "it is a device, not a file; only regular files can be sent";
    if (!S_ISREG(info.st_mode)) return "it is not a regular file; only regular files can be sent";
    if (info.st_size == 0) return "the file is empty, so there is nothing to send";
    // Checked last. A regular, non-empty file whose readable size cannot be got is one the user
    // may not read.
    if (!platform::readable_file_size(path)) return "permission denied; make it readable (chmod u+r) and drop it again";
    // Empty also when every check passed. attach_file then falls back to its own generic reason.
    return {};
}

}  // namespace kelvane::plugin::murmel
