#include "tallyo/log_file_source.h"

#include <algorithm>

namespace kelvane::plugin::tallyo {

FileBytes read_file_bytes(KelvaneHost* host, const char* path, int64_t max_bytes) {
    FileBytes out;
    if (host == nullptr || host->table->read_file == nullptr) return out;
    const int64_t length = host->table->read_file(host, path, nullptr, 0);
    if (length < 0) return out;
    if (length > max_bytes) {
        out.outcome = ReadOutcome::too_large;
        return out;
    }
    // Room for a terminating zero the host may write after the bytes. Not
    // zero-filled: only the bytes the host reports as read are ever looked at.
    const size_t capacity = static_cast<size_t>(length) + 1;
    out.data = std::make_unique_for_overwrite<char[]>(capacity);
    const int64_t got = length == 0 ? 0 : host->table->read_file(host, path, out.data.get(), length + 1);
    if (got < 0) {
        out.data.reset();
        return out;
    }
    out.size = static_cast<size_t>(std::min(got, length));
    out.outcome = ReadOutcome::read;
    return out;
}

std::optional<FileSignature> file_signature(KelvaneHost* host, const char* path) {
    if (host == nullptr || host->table->stat_file == nullptr) return std::nullopt;
    FileStat st{};
    if (host->table->stat_file(host, path, &st) != 0 || st.is_dir != 0) return std::nullopt;
    return FileSignature{st.size, st.mtime};
}

}  // namespace kelvane::plugin::tallyo
