#pragma once
// Small helpers shared by the protocol tests.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "murmel/protocol/bytes.h"
#include "murmel/protocol/crypto.h"
#include "murmel/protocol/random.h"

namespace murmel_test {

using kelvane::plugin::murmel::Bytes;

inline Bytes unhex(std::string_view text) {
    Bytes out(text.size() / 2);
    if (!kelvane::plugin::murmel::hex_decode(text, out.data(), out.size())) out.clear();
    return out;
}

inline std::string hex(std::span<const uint8_t> bytes) {
    return kelvane::plugin::murmel::hex_encode(bytes.data(), bytes.size());
}

// A random source that hands out the bytes start, start+1, ... (mod 256) across
// all its draws, and counts how many bytes it gave.
struct CountingRandom {
    uint8_t next = 0;
    size_t drawn = 0;

    static std::shared_ptr<CountingRandom> make(uint8_t start) {
        auto r = std::make_shared<CountingRandom>();
        r->next = start;
        return r;
    }
};

inline kelvane::plugin::murmel::RandomSource counting_source(const std::shared_ptr<CountingRandom>& state) {
    return [state](void* out, size_t size) {
        auto* p = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < size; ++i) p[i] = state->next++;
        state->drawn += size;
        return true;
    };
}

// A random source whose every draw fails after scribbling on the buffer, as a
// half-finished OS read might.
inline kelvane::plugin::murmel::RandomSource failing_source() {
    return [](void* out, size_t size) {
        auto* p = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < size; ++i) p[i] = 0xA5;
        return false;
    };
}

}  // namespace murmel_test
