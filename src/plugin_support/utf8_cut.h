#pragma once
// Cutting UTF-8 text to a byte budget without splitting a character, so that a
// shortened line stays valid UTF-8 for the log, the panel and JSON writers.
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane {

// The largest length <= max_bytes at which `text` can be cut without leaving a
// partial character at the end (the whole length when it already fits). Only
// the bytes at the cut are looked at: a cut never lands after a lead byte
// whose continuation bytes it would drop, and never between continuation bytes.
size_t utf8_cut_length(std::string_view text, size_t max_bytes);

// The first at most `max_bytes` bytes of `text`, cut on a character boundary.
std::string_view utf8_prefix(std::string_view text, size_t max_bytes);

// Copies `text`, cut on a character boundary, into `buffer` of `capacity` bytes
// (capacity - 1 text bytes and the terminating NUL). Nothing happens for a
// capacity of 0.
void utf8_copy_to_buffer(std::string_view text, char* buffer, size_t capacity);

}  // namespace kelvane
