#pragma once
// The yt-dlp command line of a resolve, how it is logged, and how a failed
// run is classified from yt-dlp's error output.
#include <string>
#include <string_view>
#include <vector>

#include "rivulo/model/playback_records.h"

namespace kelvane::plugin::rivulo {

// ytdlp_path, "--dump-single-json", "--no-playlist", "--no-warnings",
// "--no-colors", the cookie option (with the flag and a browser name), the web
// player client option (with its flag), then "--" and the request's URL. The
// "--" keeps an address that starts with '-' (from the clipboard, saved state
// or a search result) from being read as an option such as --exec.
std::vector<std::string> build_ytdlp_args(const std::string& ytdlp_path, const ResolveRequest& request);

// The arguments joined by single blanks, unquoted, with the element after
// "--cookies-from-browser" written as "<redacted>" and the one after "--"
// (the page address) as the log shows addresses (loggable_address).
std::string loggable_command_line(const std::vector<std::string>& argv);

// The kind named by the first known fragment found in the text (case-sensitive
// substrings, in a fixed order); resolve_failed when none is found.
ErrorKind classify_ytdlp_stderr(std::string_view stderr_text);
// The server answered that the page is not there (HTTP 404 or 410).
bool ytdlp_says_not_found(std::string_view stderr_text);

}  // namespace kelvane::plugin::rivulo
