#include "lumetta/files/host_files.h"

#include <algorithm>

namespace kelvane::plugin::lumetta {

std::optional<FileStat> stat_host_file(HostApi host, const std::string& path) {
    FileStat record{};
    std::optional<int32_t> result = host.stat_file(path.c_str(), &record);
    if (!result || *result != 0) return std::nullopt;
    return record;
}

std::string read_host_file(HostApi host, const std::string& path) {
    std::optional<FileStat> record = stat_host_file(host, path);
    if (!record || record->is_dir != 0 || record->size == 0) return {};
    uint64_t wanted = std::min(record->size, kMaxShaderFileBytes);
    std::string text(static_cast<size_t>(wanted), '\0');
    std::optional<int64_t> got = host.read_file(path.c_str(), text.data(), static_cast<int64_t>(wanted));
    if (!got || *got <= 0) return {};
    // A host that reports more than the room it was given wrote no more than
    // that room: a count beyond it is not trusted to size anything.
    text.resize(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(*got), wanted)));
    return text;
}

std::string unreadable_reason(HostApi host, const std::string& path) {
    std::optional<FileStat> record = stat_host_file(host, path);
    if (!record) return "no such file";
    if (record->is_dir != 0) return "it is a folder";
    if (record->size == 0) return "the file is empty";
    return "it cannot be read";
}

}  // namespace kelvane::plugin::lumetta
