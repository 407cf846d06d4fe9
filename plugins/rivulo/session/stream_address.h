#pragma once
// Stream addresses as they may appear in the log. The addresses yt-dlp hands
// out carry their access in the query (signatures, tokens, expiry), sometimes
// user credentials before the host: neither belongs in a log file that users
// paste into bug reports.
#include <string>
#include <string_view>

namespace kelvane::plugin::rivulo {

// The address without its query and fragment and without user information,
// cut to at most `max_bytes` on a character boundary.
std::string loggable_stream_address(std::string_view url, size_t max_bytes = 80);

}  // namespace kelvane::plugin::rivulo
