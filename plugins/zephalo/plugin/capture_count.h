#pragma once
#include <cstddef>
#include <cstdint>

namespace kelvane::plugin::zephalo {

// The number of samples a capture read may be trusted for: the host's count
// held to 0..capacity, so a host that reports more than it could have written
// (or a negative count) never makes the analyser read outside the buffer.
int32_t usable_capture_count(int64_t reported, size_t capacity);

}  // namespace kelvane::plugin::zephalo
