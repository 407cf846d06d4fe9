#pragma once
// What a name that came from a peer may hold once it is kept, shown or used as
// a file name. One rule for display names and file names alike, so the name a
// notification shows is the name the file got.

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane::plugin::murmel {

// Longest peer name kept, in bytes (the rule of the user-name setting).
inline constexpr size_t kMaxPeerNameBytes = 48;
// Longest file name kept, in bytes: what the file systems of both platforms take.
inline constexpr size_t kMaxFileNameBytes = 255;

// `text` made safe to show: bytes that are not valid UTF-8 and the C1 controls
// (U+0080-U+009F) become U+FFFD; C0 controls, DEL and the bidirectional
// overrides and isolates (U+202A-U+202E, U+2066-U+2069) are removed. A stray
// escape or line break would let a peer forge log lines or drive a terminal,
// and an override would show "invoice<U+202E>txt.exe" as "invoiceexe.txt".
// Work stops once the result is longer than `max_bytes`; the caller cuts.
std::string clean_peer_text(std::string_view text, size_t max_bytes = std::string_view::npos);

// A name a peer sent (announce or handshake), made safe by the rule above and
// cut to 48 bytes on a character boundary.
std::string clean_display_name(std::string_view name);

// The file name an offered name may become here, and on the shipped platform
// when the same data folder is read there: its last component (after '/' or
// '\'), made safe by the rule above, without ':' (a drive or a stream name),
// with '_' in place of each of < > " | ? * (which that platform refuses),
// without trailing dots and spaces (which that platform drops, so that "a.txt."
// would become another file), a device name (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, in any case and with any extension) prefixed with '_', at most 255
// bytes on a character boundary; "file" when nothing is left (".", "..", "").
std::string bare_file_name(std::string_view offered);

}  // namespace kelvane::plugin::murmel
