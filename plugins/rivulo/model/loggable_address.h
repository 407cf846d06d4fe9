#pragma once
// Addresses as they may appear in the log. Page addresses carry tokens in
// their query and fragment (a start time next to an access key), the stream
// addresses yt-dlp hands out carry their access there too (signatures,
// expiry), and either may hold user credentials before the host: none of it
// belongs in a log file that users paste into bug reports. Every line that
// names an address names it through these; what is given to yt-dlp and
// FFmpeg stays whole.
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane::plugin::rivulo {

// Room for a whole page address in a 1024-byte log line.
inline constexpr size_t kLoggedPageAddressBytes = 960;

// The address without its query and fragment and without user information,
// cut to at most `max_bytes` on a character boundary.
std::string loggable_address(std::string_view url, size_t max_bytes = 80);

// A free text (an error output, say) with every "scheme://" address in it
// written as loggable_address writes it, uncut; an address ends at a blank,
// a line break, a quote or an angle bracket.
std::string loggable_text(std::string_view text);

// The last line of a program's output that says anything (a Python program's
// error comes last, after its traceback), without the line break.
std::string_view last_line(std::string_view text);

}  // namespace kelvane::plugin::rivulo
