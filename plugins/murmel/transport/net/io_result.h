#pragma once
#include <cstddef>

namespace kelvane::plugin::murmel::net {

// Outcome of one non-blocking read or write.
enum class IoStatus {
    done,         // `bytes` moved (more than 0)
    would_block,  // nothing can move now; try again on a later tick
    closed,       // the peer ended the stream in order (reads only)
    failed,       // the connection is broken
};

struct IoResult {
    IoStatus status = IoStatus::failed;
    size_t bytes = 0;
    // With `failed`: the peer's own system reset the connection, as it does
    // when the peer's program closes or ends with data still unread; unlike a
    // broken link, the peer left.
    bool reset_by_peer = false;
};

}  // namespace kelvane::plugin::murmel::net
