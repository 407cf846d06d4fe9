#pragma once
#include <cstdint>
#include <string>

namespace kelvane::plugin::murmel {

// A 64-bit number as lower-case hexadecimal digits without a prefix.
std::string hex_u64(uint64_t value);

}  // namespace kelvane::plugin::murmel
