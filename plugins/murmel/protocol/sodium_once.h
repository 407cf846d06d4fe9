#pragma once

namespace kelvane::plugin::murmel {

// Initialises libsodium once per process, from whichever thread comes first.
// False only when the library could not start; its primitives are then unsafe.
bool sodium_ready();

}  // namespace kelvane::plugin::murmel
