#pragma once
// Reading the one JSON document yt-dlp prints for a page into a ResolveResult:
// the fields taken, their defaults, each format as a StreamVariant, the
// proposed default variant and the refresh deadline.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "rivulo/model/playback_records.h"

namespace kelvane::plugin::rivulo {

struct ResolveOutcome {
    bool ok = false;
    ResolveResult result;  // when ok
    ResolveError error;    // when not ok; exit code, retry flag and excerpt stay at their defaults
};

// Missing members and members of another JSON type give the default.
double json_number_or(const nlohmann::json& object, const char* key);  // 0.0
// Integers cut to their low 32 bits; floating-point values truncated towards
// zero and saturated to the 32-bit range (NaN: 0).
int32_t json_int_or(const nlohmann::json& object, const char* key);
std::string json_string_or(const nlohmann::json& object, const char* key);

// Fails only for text that is not JSON or not an object. Without a "formats"
// list, a top-level "url" (or "manifest_url") is the one variant, read as a
// format is: yt-dlp's answer for a direct link to a media file. The times
// are std::chrono::steady_clock nanoseconds, taken when called.
[[nodiscard]] ResolveOutcome parse_ytdlp_json(std::string_view output, const std::string& source_url);

// One element of "formats"; `position` counts only the object elements.
// A "Cookie" header (any letter case) is not kept among the headers: it
// becomes `cookies`, scoped to the host of the format's address.
StreamVariant parse_ytdlp_format(const nlohmann::json& format, int32_t position);

// The label of a format that is neither audio-only nor of positive height.
std::string build_variant_label(const StreamVariant& variant);

// "host[:port]" of an absolute address as written in it (user information
// dropped); empty when the address has no scheme and host.
std::string url_authority(std::string_view url);

// The value of a Cookie request header as FFmpeg's "cookies" option for the
// given address: one "name=value; path=/; domain=<host[:port]>" line per
// cookie. FFmpeg 5.1 sends a cookie without a domain to every host it
// contacts and compares a domain with the host including a non-default port,
// so each line names exactly the authority of the address. Empty when the
// address has no host or no cookie is well formed (names without '=' and
// cookies holding control characters are dropped).
std::string ffmpeg_cookies_from_header(std::string_view cookie_header, std::string_view url);

}  // namespace kelvane::plugin::rivulo
