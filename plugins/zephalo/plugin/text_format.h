#pragma once
#include <cstddef>
#include <string>

#if defined(__GNUC__) || defined(__clang__)
#define ZEPHALO_PRINTF_FORMAT(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))
#else
#define ZEPHALO_PRINTF_FORMAT(format_index, first_arg)
#endif

namespace kelvane::plugin::zephalo {

// printf into what a C buffer of `buffer_bytes` would hold (at most
// buffer_bytes - 1 bytes), cut so that no UTF-8 character is split.
std::string format_text(size_t buffer_bytes, const char* format, ...) ZEPHALO_PRINTF_FORMAT(2, 3);

}  // namespace kelvane::plugin::zephalo
