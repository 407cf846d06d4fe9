/*
 * Fills a buffer from getrandom, looping because a call may return fewer bytes than asked or be
 * interrupted; any other error, or a return of zero, gives false.
 */
#include "platform/random_source.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

namespace kelvane::platform {

bool random_bytes(void* out, size_t size) {
    auto* p = static_cast<uint8_t*>(out);
    while (size > 0) {
        ssize_t got = getrandom(p, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return false;
        p += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace kelvane::platform
