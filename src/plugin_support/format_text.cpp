/*
 * Formats printf-style into a std::string: it measures first, formats whole, then cuts to a C
 * buffer's capacity without splitting a UTF-8 character.
 */
#include "plugin_support/format_text.h"

#include <cstdio>

#include "plugin_support/utf8_cut.h"

namespace kelvane {

std::string vformat_text(size_t buffer_bytes, const char* format, va_list args) {
    if (format == nullptr) return {};
    va_list measure;
    va_copy(measure, args);
    // Measured on a copy, because vsnprintf consumes its va_list and args is needed again below.
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed <= 0) return {};
    // Formatted whole, then cut: a C buffer's own cut could split a character.
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(needed));
    // A buffer of 16 keeps at most 15 bytes.
    if (buffer_bytes != kAnyLength) text.resize(utf8_cut_length(text, buffer_bytes - 1));
    return text;
}

std::string format_text(size_t buffer_bytes, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat_text(buffer_bytes, format, args);
    va_end(args);
    return text;
}

}  // namespace kelvane
