/*
 * Writes text into caller buffers without splitting a UTF-8 character. utf8_prefix finds where to
 * cut, copy_text fills and terminates the buffer, and ErrorOut applies both to one call's error
 * buffer.
 */
#include "dusklet/text_out.h"

#include "dusklet/registry.h"

#include <cstring>

namespace kelvane::dusklet {

size_t utf8_prefix(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text.size();
    size_t end = max_bytes;
    // Step back over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) --end;
    return end;
}

bool copy_text(char* out, size_t capacity, std::string_view text) {
    if (out == nullptr || capacity == 0) return false;
    size_t n = utf8_prefix(text, capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    // True only when the whole text fit.
    return n == text.size();
}

ErrorOut::ErrorOut(const char* op, char* buffer, uint32_t capacity) : buffer_(buffer), capacity_(capacity) {
    if (buffer_ == nullptr && capacity_ > 0) {
        Registry::get().fault(op, "null error buffer passed with capacity " + std::to_string(capacity_));
        // Capacity is set to 0, so set later writes nothing.
        capacity_ = 0;
    }
    if (buffer_ != nullptr && capacity_ > 0) buffer_[0] = '\0';
}

void ErrorOut::set(std::string_view text) const {
    copy_text(buffer_, capacity_, text);
}

}  // namespace kelvane::dusklet
