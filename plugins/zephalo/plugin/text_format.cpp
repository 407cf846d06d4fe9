#include "zephalo/plugin/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace kelvane::plugin::zephalo {

std::string format_text(size_t buffer_bytes, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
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
    const size_t limit = buffer_bytes > 0 ? buffer_bytes - 1 : 0;
    if (out.size() > limit) {
        size_t cut = limit;
        // Back off continuation bytes (10xxxxxx) so the cut lands before a character's first byte.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

}  // namespace kelvane::plugin::zephalo
