#include "tests/murmel/transport/endpoint/broadcast_guard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "murmel/transport/discovery/broadcast_address.h"
#include "murmel/transport/net/ipv4.h"

namespace murmel_endpoint {
namespace {

namespace murmel = kelvane::plugin::murmel;

bool same_namespace(const struct stat& a, const std::string& path) {
    struct stat b {};
    return stat(path.c_str(), &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

// True only when this process provably runs in a network namespace made with
// `ip netns add` and other than the one of the process that started it.
bool in_separate_network_namespace() {
    struct stat own {};
    if (stat("/proc/self/ns/net", &own) != 0) return false;
    const std::string parent = "/proc/" + std::to_string(getppid()) + "/ns/net";
    struct stat parent_ns {};
    if (stat(parent.c_str(), &parent_ns) != 0 || (own.st_ino == parent_ns.st_ino && own.st_dev == parent_ns.st_dev)) {
        return false;
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", error)) {
        if (same_namespace(own, entry.path().string())) return true;
    }
    return false;
}

}  // namespace

bool broadcast_allowed(const EndpointOptions& options, std::string& reason) {
    const uint32_t target = murmel::announce_address_from_environment().address;
    const bool limited_broadcast = target == murmel::net::parse_ipv4(murmel::kDefaultBroadcastAddress);
    // The machine's own network never hears a test broadcast.
    if (limited_broadcast && !(options.allow_real_broadcast && in_separate_network_namespace())) {
        reason =
            "refusing to broadcast to 255.255.255.255 here: set KELVANE_MURMEL_BROADCAST, or run inside a "
            "network namespace with --allow-real-broadcast";
        return false;
    }
    return true;
}

}  // namespace murmel_endpoint
