#pragma once
// printf-style text as a string, cut to what a fixed C buffer would hold. The
// plug-ins format their log lines and labels into buffers of set sizes; a
// longer text is cut there, on a character boundary so the result stays
// valid UTF-8 for the log, the panel and JSON writers.
#include <cstdarg>
#include <cstddef>
#include <string>

#include "plugin_support/printf_format.h"

namespace kelvane {

// No cut: the whole text, however long.
inline constexpr size_t kAnyLength = 0;

// The formatted text, at most buffer_bytes - 1 bytes (what a buffer of
// `buffer_bytes` holds before its terminating NUL), cut so that no UTF-8
// character is split; kAnyLength keeps it whole. A null format or one the C
// library refuses gives the empty text.
std::string vformat_text(size_t buffer_bytes, const char* format, va_list args) KELVANE_PRINTF_FORMAT(2, 0);
std::string format_text(size_t buffer_bytes, const char* format, ...) KELVANE_PRINTF_FORMAT(2, 3);

}  // namespace kelvane
