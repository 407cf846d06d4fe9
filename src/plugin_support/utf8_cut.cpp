#include "plugin_support/utf8_cut.h"

#include <cstring>

namespace kelvane {

namespace {

bool is_continuation(unsigned char c) {
    return (c & 0xC0u) == 0x80u;
}

}  // namespace

size_t utf8_cut_length(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text.size();
    // The byte right after the cut starts a character unless it is a
    // continuation byte; a character is at most four bytes, so look back at
    // most three bytes for its lead. Stray continuation bytes beyond that are
    // not a character anyway and may be cut through.
    size_t cut = max_bytes;
    for (int back = 0; back < 3 && cut > 0 && is_continuation(static_cast<unsigned char>(text[cut])); ++back) --cut;
    if (cut > 0 && is_continuation(static_cast<unsigned char>(text[cut]))) return max_bytes;
    return cut;
}

std::string_view utf8_prefix(std::string_view text, size_t max_bytes) {
    return text.substr(0, utf8_cut_length(text, max_bytes));
}

void utf8_copy_to_buffer(std::string_view text, char* buffer, size_t capacity) {
    if (capacity == 0 || buffer == nullptr) return;
    const size_t n = utf8_cut_length(text, capacity - 1);
    if (n > 0) std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace kelvane
