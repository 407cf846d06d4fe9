/*
 * Zeroes a buffer through explicit_bzero, skipping null pointers and zero sizes.
 */
#include "platform/wipe_memory.h"

#include <string.h>

namespace kelvane::platform {

void wipe_memory(void* data, size_t size) {
    if (data == nullptr || size == 0) return;
    explicit_bzero(data, size);
}

}  // namespace kelvane::platform
