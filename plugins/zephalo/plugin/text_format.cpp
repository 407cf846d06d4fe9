/*
 * Formats printf-style arguments into a std::string, measuring the length first and then writing,
 * and trims the result to what a C buffer of `buffer_bytes` could hold.
 */
#include "zephalo/plugin/text_format.h"

#include <cstdarg>
#include <cstdio>

#include "plugin_support/utf8_cut.h"

namespace kelvane::plugin::zephalo {

std::string format_text(size_t buffer_bytes, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // vsnprintf uses up a va_list, so the measuring pass and the writing pass each need their own
    // copy.
    va_copy(again, args);
    const int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out;
    if (needed > 0) {
        out.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(static_cast<size_t>(needed));
    }
    va_end(again);
    // A zero size leaves no room even for the terminator, so the result is empty; a 16-byte buffer
    // allows at most 15 bytes.
    const size_t limit = buffer_bytes > 0 ? buffer_bytes - 1 : 0;
    out.resize(utf8_cut_length(out, limit));
    return out;
}

}  // namespace kelvane::plugin::zephalo
