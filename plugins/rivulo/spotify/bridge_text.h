#pragma once
// A zeroed text buffer that the bridge writes into: an error message, a login
// address, or the credentials a browser login yields. It is wiped when it
// goes, because the credentials are a secret and a bridge message may echo
// what it was given.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/wipe_memory.h"

namespace kelvane::plugin::rivulo {

template <uint32_t Capacity>
class BridgeText {
public:
    BridgeText() = default;
    ~BridgeText() { platform::wipe_memory(data_, Capacity); }
    BridgeText(const BridgeText&) = delete;
    BridgeText& operator=(const BridgeText&) = delete;

    char* data() { return data_; }
    // The text as a C string; the last byte is forced to NUL so that a bridge
    // that filled the whole buffer cannot send a reader past its end.
    const char* c_str() {
        data_[Capacity - 1] = '\0';
        return data_;
    }
    static constexpr uint32_t capacity() { return Capacity; }

    // The text up to its NUL; a bridge that wrote no NUL is read to the end
    // of the buffer, never past it.
    std::string_view view() const { return {data_, strnlen(data_, Capacity)}; }
    bool empty() const { return data_[0] == '\0'; }
    std::string text() const { return std::string(view()); }
    // The bridge's message, or `fallback` when it gave none.
    std::string text_or(const char* fallback) const { return empty() ? std::string(fallback) : text(); }

private:
    char data_[Capacity] = {};
};

// Every error buffer handed to the bridge has this size.
using BridgeError = BridgeText<512>;

}  // namespace kelvane::plugin::rivulo
