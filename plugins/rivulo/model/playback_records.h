#pragma once
// The records passed between the resolver, the playback session, the media
// player and the plug-in object: what a resolve asks for and yields, how it
// fails, how a finished resolve comes back, what the player opens. All are
// plain values owning their texts and lists; none is shared.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelvane::plugin::rivulo {

// Why a resolve or a playback failed.
enum class ErrorKind : uint8_t {
    resolve_tool_missing = 0,
    resolve_failed = 1,
    unsupported_url = 2,
    authentication_required = 3,
    rate_limited = 4,
    network = 5,
    expired_stream = 6,
    playback_open_failed = 7,
    playback_decode_failed = 8,
    cancelled = 9,
    none = 10,  // no error
};

// Which variant a session prefers.
enum class QualityPolicy : uint8_t { automatic = 0, best = 1, p1080 = 2, p720 = 3, audio = 4 };

// Why a session re-resolves the address it plays.
enum class RefreshReason : uint8_t { manual = 0, expiry = 1, playback_failure = 2, resolve_retry = 3 };

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One playable format of a resolved page.
struct StreamVariant {
    std::string id;            // format_id, or "fmt_<n>" when it has none
    std::string format_id;     // empty when absent
    std::string label;         // short display text
    std::string manifest_url;  // HLS or DASH manifest; preferred for playback
    std::string url;           // direct media address
    std::string fallback_url;  // tried after the two above; never set by the resolver
    std::string user_agent;
    std::string referer;
    // Cookies for the media requests, in the form of FFmpeg's "cookies" option:
    // one Set-Cookie value per line, each with "path=/" and "domain=" the host
    // (with an explicit port) of the address yt-dlp chose them for, so that
    // redirects and segment hosts elsewhere never receive them. Empty: none.
    std::string cookies;
    HeaderList headers;  // every other header, in ascending byte order of the names
    int32_t width = 0;
    int32_t height = 0;  // 0 for audio-only formats or unknown
    double fps = 0;
    int32_t tbr = 0;  // total bitrate in kbit/s
    bool is_live = false;
    bool audio_only = false;
    bool needs_dual_input = false;  // video without audio: never selected
};

struct ResolveRequest {
    std::string url;
    bool use_browser_cookies = false;
    std::string browser_cookie_source;  // passed only with the flag and when not empty
    bool use_web_client = false;
};

struct ResolveResult {
    std::string source_url;  // the request's url, unchanged
    std::string webpage_url;
    std::string title;
    std::string channel;  // the channel, else the uploader
    std::string thumbnail;
    bool is_live = false;
    double duration = 0;  // seconds
    std::vector<StreamVariant> variants;
    int32_t default_variant = -1;  // index into variants, -1 when there are none
    int64_t resolved_at = 0;       // monotonic nanoseconds
    int64_t soft_expiry_at = 0;    // monotonic nanoseconds after which the session refreshes
};

struct ResolveError {
    ErrorKind kind = ErrorKind::none;
    std::string message;         // short text for the user
    std::string detail;          // technical reason
    std::string stderr_excerpt;  // start of yt-dlp's error output, cut on a character boundary
    int32_t exit_code = -1;
    bool retryable = false;
    // The last line of yt-dlp's error output, where it says what went wrong
    // (after a traceback of any length); empty when it wrote none.
    std::string stderr_last_line;
};

// One finished resolve. Generation comes before the session id here.
struct ResolveCompletion {
    uint64_t generation = 0;
    uint64_t session_id = 0;
    bool failed = false;
    ResolveResult result;  // meaningful when !failed
    ResolveError error;    // meaningful when failed
};

struct MediaOpenRequest {
    std::string url;
    std::string user_agent;  // empty: not sent
    std::string referer;
    std::string cookies;  // FFmpeg "cookies" option text (see StreamVariant::cookies)
    HeaderList headers;
    bool is_live = false;
    std::string title;
    // The chosen variant's picture size and total bit rate (kbit/s), 0 when
    // unknown. The variants of one HLS master share its address, so these
    // pick the master's program that was actually chosen.
    int32_t width = 0;
    int32_t height = 0;
    int32_t tbr = 0;
};

// "unknown" for none and every value outside the enumeration.
const char* error_kind_name(ErrorKind kind);
// "auto", "best", "1080p", "720p", "audio"; "auto" for other values.
const char* quality_policy_name(QualityPolicy policy);
// Exact, case-sensitive names; anything else is automatic.
QualityPolicy parse_quality_policy(const std::string& text);
// automatic, best -> p1080 -> p720 -> audio -> automatic.
QualityPolicy next_quality_policy(QualityPolicy policy);
int32_t quality_target_height(QualityPolicy policy);
const char* refresh_reason_name(RefreshReason reason);

// Opens the manifest when there is one, else the direct address, else the fallback.
MediaOpenRequest make_media_open_request(const StreamVariant& variant, const std::string& title);

}  // namespace kelvane::plugin::rivulo
