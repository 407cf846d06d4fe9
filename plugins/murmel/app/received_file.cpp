#include "murmel/app/received_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/app_paths.h"

namespace kelvane::plugin::murmel {

namespace {

constexpr size_t kCopyBlock = 65536;
constexpr int kMaxNameTries = 100;

std::string candidate_name(const std::string& name, uint64_t blob_id, int attempt) {
    if (attempt == 0) return name;
    std::string tag = "_" + std::to_string(blob_id);
    if (attempt > 1) tag += "_" + std::to_string(attempt);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return name + tag;
    return name.substr(0, dot) + tag + name.substr(dot);
}

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string downloads_dir() {
    const std::string base = platform::app_data_dir();
    std::string dir = base.empty() ? std::string("kelvane_downloads") : platform::join_path(base, "kelvane/downloads");
    if (!base.empty()) ::mkdir(platform::join_path(base, "kelvane").c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
    return dir;
}

std::string bare_file_name(std::string_view name) {
    const size_t slash = name.find_last_of("/\\");
    std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
    std::string clean;
    clean.reserve(leaf.size());
    for (char c : leaf) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes and ':' would make a name the user cannot see or a
        // stream name on the shipped platform.
        clean.push_back(byte < 0x20 || byte == 0x7F || c == ':' ? '_' : c);
    }
    if (clean.empty() || clean == "." || clean == "..") return {};
    return clean;
}

std::string copy_received_file(const BlobRecord& record, const std::string& folder) {
    const std::string name = bare_file_name(record.filename);
    if (record.id == 0 || name.empty()) return {};
    std::FILE* source = std::fopen(record.local_path.c_str(), "rb");
    if (source == nullptr) return {};

    std::string target;
    int fd = -1;
    for (int attempt = 0; attempt < kMaxNameTries && fd < 0; ++attempt) {
        target = platform::join_path(folder, candidate_name(name, record.id, attempt));
        // O_EXCL: an existing file (or a link planted under that name) is never opened.
        fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        std::fclose(source);
        return {};
    }

    bool ok = true;
    char buffer[kCopyBlock];
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, source);
        if (n == 0) {
            ok = std::ferror(source) == 0;
            break;
        }
        if (!write_all(fd, buffer, n)) {
            ok = false;
            break;
        }
    }
    std::fclose(source);
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(target.c_str());
        return {};
    }
    return target;
}

}  // namespace kelvane::plugin::murmel
