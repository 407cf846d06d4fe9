#pragma once
// Reading the shown file through the host: the whole file in two calls (its
// length, then its bytes), and its size and modification time when the host
// can tell them, so an unchanged file need not be read again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/large_pages.h"
#include "plugin_support/host_api.h"

namespace kelvane::plugin::tallyo {

// Files above this are refused: the whole file is read and kept on every
// change, and the panel shows one label per line.
inline constexpr int64_t kMaxLogFileBytes = int64_t{256} * 1024 * 1024;

struct FileSignature {
    uint64_t size = 0;
    uint64_t mtime = 0;
    bool operator==(const FileSignature&) const = default;
};

enum class ReadOutcome : uint8_t { read, unreadable, too_large };

struct FileBytes {
    ReadOutcome outcome = ReadOutcome::unreadable;
    platform::LargeBlock data;
    size_t size = 0;

    std::string_view text() const { return {data.get(), size}; }
};

// The file's bytes. A length of 0 is an empty file; a negative length or a
// failed read is unreadable; a length above `max_bytes` is too large. The file
// may change between the two calls: what comes back is what the second call
// delivered, never more than the length the first one gave.
FileBytes read_file_bytes(const HostApi& host, const char* path, int64_t max_bytes = kMaxLogFileBytes);

// Size and modification time of a regular file; nothing when the host lacks
// stat_file or cannot tell.
std::optional<FileSignature> file_signature(const HostApi& host, const char* path);

// Why a file the host would not read did not read, as a person reads it: "no
// such file" (or, for a path that begins with a "~" while no home folder is
// known, that "~" could not be expanded), "it is a folder", "it is a pipe, not a file", "it is a device,
// not a file", "it is a socket, not a file", else "it cannot be opened for
// reading" (no permission).
std::string unreadable_reason(const HostApi& host, const char* path);

}  // namespace kelvane::plugin::tallyo
