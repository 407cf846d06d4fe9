#include "tallyo/log/log_file_source.h"

#include <algorithm>

#include "platform/app_paths.h"
#include "platform/file_access.h"
#include "platform/large_pages.h"

namespace kelvane::plugin::tallyo {

FileBytes read_file_bytes(const HostApi& host, const char* path, int64_t max_bytes) {
    FileBytes out;
    const int64_t length = host.read_file(path, nullptr, 0).value_or(-1);
    if (length < 0) return out;
    if (length > max_bytes) {
        out.outcome = ReadOutcome::too_large;
        return out;
    }
    // Room for a terminating zero the host may write after the bytes. Not
    // zero-filled: only the bytes the host reports as read are ever looked at.
    const size_t capacity = static_cast<size_t>(length) + 1;
    out.data = platform::allocate_large_block(capacity);
    const int64_t got = length == 0 ? 0 : host.read_file(path, out.data.get(), length + 1).value_or(-1);
    if (got < 0) {
        out.data.reset();
        return out;
    }
    out.size = static_cast<size_t>(std::min(got, length));
    out.outcome = ReadOutcome::read;
    return out;
}

std::optional<FileSignature> file_signature(const HostApi& host, const char* path) {
    FileStat st{};
    if (host.stat_file(path, &st).value_or(-1) != 0 || st.is_dir != 0) return std::nullopt;
    return FileSignature{st.size, st.mtime};
}

std::string unreadable_reason(const HostApi& host, const char* path) {
    FileStat st{};
    const std::optional<int32_t> looked = host.stat_file(path, &st);
    // A host without stat_file cannot tell a missing file from a closed one.
    if (looked && *looked != 0) {
        // A "~" no home folder stands for is why, not the file.
        const std::string home = platform::home_unknown_reason(path ? path : "");
        return home.empty() ? "no such file" : home + "; set HOME, or name the file by its whole path";
    }
    if (looked && st.is_dir != 0) return "it is a folder";
    // The host's record cannot tell a pipe or a device from a file it may
    // not read; the path itself can, and the person then knows it is no log.
    if (const std::optional<platform::FileStatus> local = platform::file_status(path ? path : "")) {
        switch (local->kind) {
            case platform::FileKind::pipe:
                return "it is a pipe, not a file";
            case platform::FileKind::device:
                return "it is a device, not a file";
            case platform::FileKind::socket:
                return "it is a socket, not a file";
            default:
                break;
        }
    }
    return "it cannot be opened for reading";
}

}  // namespace kelvane::plugin::tallyo
