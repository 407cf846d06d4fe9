/*
 * Moves the test process into a fresh network namespace. It first tries a network namespace alone,
 * and when that is refused it tries a user namespace together with it, then maps the caller's
 * effective uid and gid to root inside so that interfaces may be configured. loopback_up then
 * raises lo in whichever namespace results, because a new namespace starts with lo down.
 * write_file is the single-write procfs writer the mapping steps need.
 */
#include "murmel/e2e/private_network.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace murmel_e2e {

namespace {

bool write_file(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A short write counts as failure; the procfs map files take their whole content in one write.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

bool loopback_up(std::string* why) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        *why = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first so that adding IFF_UP keeps every other flag as it was.
    bool ok = ::ioctl(s, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        ok = ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
    }
    if (!ok) *why = std::string("bringing lo up: ") + std::strerror(errno);
    ::close(s);
    return ok;
}

}  // namespace

bool enter_private_network(std::string* why) {
    // As root a network namespace alone will do; otherwise a user namespace
    // gives the rights to make one (where the system permits it).
    if (::unshare(CLONE_NEWNET) == 0) return loopback_up(why);
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        *why = std::string("unshare: ") + std::strerror(errno);
        return false;
    }
    // Must come before gid_map, since an unprivileged process may only write gid_map once
    // setgroups is denied.
    write_file("/proc/self/setgroups", "deny");
    if (!write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        *why = "cannot map the user into the new user namespace";
        return false;
    }
    return loopback_up(why);
}

}  // namespace murmel_e2e
