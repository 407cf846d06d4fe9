#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane::plugin::murmel {

// Longest peer name kept, in bytes (the rule of the user-name setting).
inline constexpr size_t kMaxPeerNameBytes = 48;

// A name a peer sent (announce or handshake), made safe to show and store:
// C0 controls and DEL are removed; C1 controls (U+0080-U+009F) and bytes that
// are not valid UTF-8 become U+FFFD; the result is cut to 48 bytes on a
// character boundary. Such names end up in log lines, the peer list and the
// chat store, where a stray escape or line break would let a peer forge lines
// or drive a terminal.
std::string clean_display_name(std::string_view name);

}  // namespace kelvane::plugin::murmel
