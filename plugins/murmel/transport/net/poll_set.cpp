#include "murmel/transport/net/poll_set.h"

namespace kelvane::plugin::murmel::net {

size_t PollSet::add(const SocketHandle& socket, short events) {
    fds_.push_back(pollfd{socket.get(), events, 0});
    return fds_.size() - 1;
}

void PollSet::remove(size_t index) {
    if (index + 1 != fds_.size()) fds_[index] = fds_.back();
    fds_.pop_back();
}

void PollSet::poll_now() {
    if (fds_.empty()) return;
    // The kernel writes every entry's readiness; only a failed call leaves
    // them as they were.
    if (::poll(fds_.data(), static_cast<nfds_t>(fds_.size()), 0) < 0) {
        for (auto& fd : fds_) fd.revents = 0;
    }
}

}  // namespace kelvane::plugin::murmel::net
