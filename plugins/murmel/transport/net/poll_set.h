#pragma once
#include <poll.h>

#include <cstddef>
#include <vector>

#include "murmel/transport/net/socket_handle.h"

namespace kelvane::plugin::murmel::net {

// Readiness of many sockets, asked in one system call that never waits. The
// entries may be kept from one round to the next, so a steady caller neither
// allocates nor rebuilds them.
class PollSet {
public:
    void clear() { fds_.clear(); }
    // Adds a socket; returns its index for `ready`.
    size_t add(const SocketHandle& socket, short events);
    // Removes an entry by moving the last one into its place (its index
    // becomes `index`).
    void remove(size_t index);
    void set_events(size_t index, short events) { fds_[index].events = events; }
    short events(size_t index) const { return fds_[index].events; }
    // Fills the readiness of every added socket; all none when the call fails.
    void poll_now();
    short ready(size_t index) const { return fds_[index].revents; }
    size_t size() const { return fds_.size(); }

private:
    std::vector<pollfd> fds_;
};

}  // namespace kelvane::plugin::murmel::net
