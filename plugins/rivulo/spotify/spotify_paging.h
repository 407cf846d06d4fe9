#pragma once
// Page tokens of the music-streaming providers: the decimal offset of the
// next page in the service's list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::plugin::rivulo {

// The leading decimal number of `token`; 0 when it does not begin with a
// digit. A number beyond the bridge's 32-bit offsets reads as the largest one.
int32_t page_offset(std::string_view token);

// The token of the page after `count` entries read from `offset`.
std::string next_page_token(int32_t offset, int32_t count);

// Whether a page of the liked collection has a successor: only a page that
// held entries and ended short of the total. An empty page short of the total
// would otherwise name itself as the next page, and a reader would ask for it
// again for ever.
bool liked_page_has_more(int32_t offset, int32_t count, int32_t total);

}  // namespace kelvane::plugin::rivulo
