#include "murmel/protocol/sodium_once.h"

#include <sodium.h>

namespace kelvane::plugin::murmel {

bool sodium_ready() {
    // A function-local static is initialised exactly once, thread-safely.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace kelvane::plugin::murmel
