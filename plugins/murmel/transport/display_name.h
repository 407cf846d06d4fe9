#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane::plugin::murmel {

// A name a peer sent (announce or handshake) with every control character
// removed: C0 controls, DEL and the C1 controls U+0080-U+009F. Such names end up
// in log lines, the peer list and the chat store, where a stray escape or line
// break would let a peer forge lines or drive a terminal.
std::string clean_display_name(std::string_view name);

// `text` cut to at most `max_bytes` bytes without splitting a UTF-8 sequence.
std::string_view cut_utf8(std::string_view text, size_t max_bytes);

}  // namespace kelvane::plugin::murmel
