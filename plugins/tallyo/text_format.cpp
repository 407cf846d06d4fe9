/*
 * Formats printf-style arguments into a std::string of exactly the right length: it measures the
 * output first, then writes it.
 */
#include "tallyo/text_format.h"

#include <cstdio>

namespace kelvane::plugin::tallyo {

std::string vformatted(const char* format, va_list args) {
    va_list again;
    // The first vsnprintf uses up args, so the copy feeds the second pass.
    va_copy(again, args);
    const int needed = std::vsnprintf(nullptr, 0, format, args);
    std::string text;
    // A count of zero, or a negative one from an encoding error, leaves the text empty.
    if (needed > 0) {
        text.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(needed));
    }
    va_end(again);
    return text;
}

std::string formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformatted(format, args);
    va_end(args);
    return text;
}

}  // namespace kelvane::plugin::tallyo
