/*
 * Moves a byte cursor back over UTF-8 continuation bytes (10xxxxxx); in "é" (C3 A9), cursor 1
 * becomes 0.
 */
#include "murmel/app/utf8_cursor.h"

namespace kelvane::plugin::murmel {

int32_t clamp_to_utf8_boundary(std::string_view text, int32_t cursor) {
    if (cursor <= 0) return 0;
    if (static_cast<size_t>(cursor) >= text.size()) return static_cast<int32_t>(text.size());
    while (cursor > 0 && (static_cast<unsigned char>(text[static_cast<size_t>(cursor)]) & 0xC0u) == 0x80u) --cursor;
    return cursor;
}

}  // namespace kelvane::plugin::murmel
