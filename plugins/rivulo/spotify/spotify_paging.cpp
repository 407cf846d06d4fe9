/*
 * Turns page tokens into 32-bit offsets and back, and decides whether a page of the liked
 * collection names a next page.
 */
#include "rivulo/spotify/spotify_paging.h"

#include <limits>

namespace kelvane::plugin::rivulo {

int32_t page_offset(std::string_view token) {
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    for (char c : token) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // The check runs after each digit, so the 64-bit value never overflows: "99999999999"
        // returns 2147483647 at its tenth digit.
        if (value > kMax) return static_cast<int32_t>(kMax);
    }
    return static_cast<int32_t>(value);
}

std::string next_page_token(int32_t offset, int32_t count) {
    // The sum is taken in 64 bits, so offset 2147483647 with count 50 gives "2147483697", not a
    // wrapped negative number.
    return std::to_string(int64_t{offset} + int64_t{count});
}

bool liked_page_has_more(int32_t offset, int32_t count, int32_t total) {
    return total >= 1 && count > 0 && int64_t{offset} + int64_t{count} < int64_t{total};
}

}  // namespace kelvane::plugin::rivulo
