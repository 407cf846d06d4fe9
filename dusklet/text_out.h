#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane::dusklet {

// The longest prefix of `text` of at most `max_bytes` bytes that does not end
// inside a UTF-8 sequence.
size_t utf8_prefix(std::string_view text, size_t max_bytes);

// Copies `text` into `out` (capacity bytes, NUL included), cut on a character
// boundary. False when it had to cut or there is no room at all.
bool copy_text(char* out, size_t capacity, std::string_view text);

// The caller's error buffer of one call. A null buffer with a capacity is a
// fault of the caller; the buffer is emptied so success leaves no message.
class ErrorOut {
public:
    ErrorOut(const char* op, char* buffer, uint32_t capacity);
    void set(std::string_view text) const;

private:
    char* buffer_;
    uint32_t capacity_;
};

}  // namespace kelvane::dusklet
