#pragma once
#include <cstdint>

namespace kelvane::plugin::murmel {

// Wall-clock milliseconds since the Unix epoch. Follows changes of the system
// clock, so it stamps records and never times intervals.
int64_t now_ms();

}  // namespace kelvane::plugin::murmel
