// Host operations: reading files and folders for the plug-ins (their own
// shader folders, the log file they show). Read-only.
#include <algorithm>
#include <filesystem>
#include <optional>

#include "devhost/ops/op_call.h"
#include "devhost/ops/operation_groups.h"
#include "devhost/services/file_reads.h"
#include "platform/file_access.h"

namespace kelvane::devhost {
namespace {

namespace fs = std::filesystem;

int32_t list_directory(KelvaneHost* h, const char* dir, DirEntry* out, int32_t capacity) {
    OpCall c(h, "list_directory");
    if (!c) return -1;
    if (!c.array(out, capacity, "entries")) return -1;
    std::error_code ec;
    std::vector<std::pair<std::string, bool>> found;
    for (fs::directory_iterator it(c.text(dir, "folder"), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind_ec;
        found.emplace_back(it->path().filename().string(), it->is_directory(kind_ec));
    }
    if (ec) return -1;
    std::sort(found.begin(), found.end());
    size_t n = std::min(found.size(), static_cast<size_t>(capacity));
    // The names stay valid until this plug-in lists a folder again.
    std::vector<std::string>& names = c.plugin().returned().directory_names;
    names.clear();
    for (size_t i = 0; i < n; ++i) names.push_back(found[i].first);
    for (size_t i = 0; i < n; ++i) {
        out[i] = DirEntry{};
        out[i].name = names[i].c_str();
        out[i].is_dir = found[i].second ? 1 : 0;
    }
    return static_cast<int32_t>(n);
}

// (path, null, 0): the file's length. (path, buffer, capacity): up to capacity
// bytes copied, a NUL after them when it fits, the count returned. -1: unreadable.
// A read that follows the caller's length query of the same path first runs
// the test hook of FileReads, which may change the file in between. Each call
// opens the file once and looks at it once: a large log is read straight
// into the caller's buffer.
int64_t read_file(KelvaneHost* h, const char* path, char* buffer, int64_t capacity) {
    OpCall c(h, "read_file");
    if (!c) return -1;
    if (!c.array(buffer, capacity, "buffer")) return -1;
    std::string name = c.text(path, "path");
    FileReads& reads = c.service<FileReads>();
    if (buffer) reads.before_read(c.plugin(), name);
    platform::InputFile file(name);
    if (!file.is_open() || !file.is_regular()) return -1;
    if (!buffer) {
        reads.length_answered(c.plugin(), name);
        return static_cast<int64_t>(file.size());
    }
    const int64_t got = file.read(buffer, static_cast<size_t>(capacity));
    if (got < 0) return -1;
    if (got < capacity) buffer[got] = '\0';
    return got;
}

int32_t directory_exists(KelvaneHost* h, const char* dir) {
    OpCall c(h, "directory_exists");
    if (!c) return 0;
    std::error_code ec;
    return fs::is_directory(c.text(dir, "folder"), ec) ? 1 : 0;
}

int32_t stat_file(KelvaneHost* h, const char* path, FileStat* out) {
    OpCall c(h, "stat_file");
    if (!c) return -1;
    if (!out) {
        c.fault("null record");
        return -1;
    }
    // One look at the file: a plug-in polling a log calls this every second.
    const std::optional<platform::FileStatus> st = platform::file_status(c.text(path, "path"));
    if (!st) return -1;
    *out = FileStat{};
    out->is_dir = st->is_dir ? 1 : 0;
    out->size = st->size;
    // Nanoseconds, so a rewrite within the same second still changes it.
    out->mtime = st->mtime_ns;
    return 0;
}

}  // namespace

void install_file_ops(KelvaneHostTable& t) {
    t.list_directory = list_directory;
    t.read_file = read_file;
    t.directory_exists = directory_exists;
    t.stat_file = stat_file;
}

}  // namespace kelvane::devhost
