#include "murmel/transport/net/poll_set.h"

namespace kelvane::plugin::murmel::net {

size_t PollSet::add(const SocketHandle& socket, short events) {
    fds_.push_back(pollfd{socket.get(), events, 0});
    return fds_.size() - 1;
}

void PollSet::poll_now() {
    for (auto& fd : fds_) fd.revents = 0;
    if (fds_.empty()) return;
    if (::poll(fds_.data(), static_cast<nfds_t>(fds_.size()), 0) < 0) {
        for (auto& fd : fds_) fd.revents = 0;
    }
}

}  // namespace kelvane::plugin::murmel::net
