/*
 * Creates, reads and replaces files and folders kept to their owner, opening with O_NOFOLLOW and,
 * when creating, O_EXCL, so a link or a file placed earlier is neither followed nor reused.
 * read_private_file checks the fstat result of the descriptor it opened through
 * classify_private_file before reading, so the checks apply to the file actually read.
 * write_private_file writes a randomly named sibling, syncs it and renames it over the target.
 * Every failure passes through fail, which turns errno into a message.
 */
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/fd_io.h"
#include "platform/random_source.h"

namespace kelvane::platform {
namespace {

// Reads errno when called, so it must run before anything else can change errno; it always returns
// false, so callers can return it directly.
bool fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}

}  // namespace

bool make_private_dir(const std::string& path, std::string* error) {
    if (path.empty()) {
        if (error) *error = "empty folder path";
        return false;
    }
    // Calls mkdir on each prefix that ends before a '/' and then on the whole path: for a/b/c it
    // tries a, a/b, then a/b/c. Starting at 1 skips an empty prefix before a leading '/'.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        // EEXIST is accepted for every prefix, so an existing folder keeps its mode; the stat
        // below then checks that the final name is a folder.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return fail(error, "cannot create " + part);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(error, "cannot open " + path);
    if (!S_ISDIR(st.st_mode)) {
        if (error) *error = path + " is not a folder";
        return false;
    }
    return true;
}

bool make_private_file(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // An existing name counts as success without being opened, whatever kind of entry it is.
    if (errno == EEXIST) return true;
    return fail(error, "cannot create " + path);
}

std::FILE* create_private_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    // When fdopen fails, the empty file just made is removed, so a later O_EXCL attempt can
    // succeed.
    if (file == nullptr) {
        ::close(fd);
        ::unlink(path.c_str());
    }
    return file;
}

PrivateRead read_private_file(const std::string& path, std::string& out, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return PrivateRead::missing;
        fail(error, "cannot open " + path);
        return PrivateRead::failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        fail(error, "cannot open " + path);
        ::close(fd);
        return PrivateRead::failed;
    }
    // Checks the status of the opened descriptor, not of the path, so a file swapped in after the
    // open is not the one judged.
    if (const PrivateRead refused = classify_private_file(path, st, ::geteuid(), error); refused != PrivateRead::ok) {
        ::close(fd);
        return refused;
    }
    // Cleared only after the checks, so a refused file leaves out untouched; a read that fails
    // midway leaves partial content.
    out.clear();
    char buf[8192];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            fail(error, "cannot read " + path);
            ::close(fd);
            return PrivateRead::failed;
        }
        if (r == 0) break;
        out.append(buf, static_cast<size_t>(r));
    }
    ::close(fd);
    return PrivateRead::ok;
}

PrivateRead classify_private_file(const std::string& path, const struct stat& status, uid_t user, std::string* error) {
    std::string why;
    // failed is the result for every refusal except group or other permission bits, which alone
    // give open_to_others.
    PrivateRead read = PrivateRead::failed;
    if (S_ISDIR(status.st_mode)) {
        why = path + " is a folder, not a file";
    } else if (!S_ISREG(status.st_mode)) {
        why = path + " is not a regular file";
    } else if (status.st_uid != user) {
        why = path + " belongs to another user (uid " + std::to_string(status.st_uid) + "), not to this one (uid " +
              std::to_string(user) + ")";
    } else if ((status.st_mode & 077) != 0) {
        why = path + " is not a private file of this user (expected mode 0600)";
        read = PrivateRead::open_to_others;
    } else {
        return PrivateRead::ok;
    }
    if (error) *error = std::move(why);
    return read;
}

bool write_private_file(const std::string& path, const std::string& data, std::string* error) {
    unsigned char salt[8];
    // Eight random bytes become sixteen hex digits after ".tmp-", a name unlikely to clash with
    // another writer.
    if (!random_bytes(salt, sizeof salt)) return fail(error, "no random source");
    std::string tmp = path + ".tmp-";
    for (unsigned char b : salt) {
        static const char hex[] = "0123456789abcdef";
        tmp += hex[b >> 4];
        tmp += hex[b & 15];
    }
    // O_EXCL: never write into a file someone else prepared; 0600 from creation on.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(error, "cannot create " + tmp);
    // fchmod restores 0600 when the umask narrowed the creation mode; fsync makes the bytes
    // durable before the rename exposes them.
    bool ok = ::fchmod(fd, 0600) == 0 && write_all(fd, data.data(), data.size()) && ::fsync(fd) == 0;
    // Saved because close and unlink below may overwrite the errno that fail should report.
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    // rename replaces path in one step, so readers see either the old content or all of the new.
    if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return true;
    if (ok) saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    return fail(error, "cannot write " + path);
}

}  // namespace kelvane::platform
