#pragma once
#include <poll.h>

#include <cstddef>
#include <vector>

#include "murmel/transport/net/socket_handle.h"

namespace kelvane::plugin::murmel::net {

// Readiness of many sockets, asked in one system call that never waits.
// The storage is kept between rounds so a steady tick does not allocate.
class PollSet {
public:
    void clear() { fds_.clear(); }
    // Adds a socket; returns its index for `ready`.
    size_t add(const SocketHandle& socket, short events);
    // Fills the readiness of every added socket; all none when the call fails.
    void poll_now();
    short ready(size_t index) const { return fds_[index].revents; }
    size_t size() const { return fds_.size(); }

private:
    std::vector<pollfd> fds_;
};

}  // namespace kelvane::plugin::murmel::net
