#pragma once
// Where murmel's secret random bytes come from. The system source is the
// operating system's cryptographic generator; tests hand in a fixed one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace kelvane::plugin::murmel {

// Fills the buffer and returns true, or returns false when no bytes could be drawn.
using RandomSource = std::function<bool(void* out, size_t size)>;

// The operating system's cryptographic random source.
RandomSource system_random_source();

// Draws from `source` (the system source when it is empty). On failure the
// buffer is wiped and false is returned: nothing may go on with unset bytes.
[[nodiscard]] bool random_bytes(const RandomSource& source, void* out, size_t size);
[[nodiscard]] bool random_bytes(void* out, size_t size);
[[nodiscard]] bool random_seed32(std::span<uint8_t, 32> out);
[[nodiscard]] bool random_seed32(const RandomSource& source, std::span<uint8_t, 32> out);

// A fresh message or blob id: 64 bits from the operating system's source,
// never 0. Returns 0 only when the source fails.
uint64_t random_id();

}  // namespace kelvane::plugin::murmel
