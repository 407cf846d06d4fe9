/*
 * Turns the JSON text yt-dlp prints for a page into a ResolveOutcome. parse_ytdlp_json checks that
 * the document is an object and takes the page's title, channel, thumbnail, live flag and
 * duration. It then hands each object in "formats" to parse_ytdlp_format, or the top level itself
 * when there is no list but there is a direct address. Each format becomes a StreamVariant with
 * its codecs classified, its headers split into user agent, referer, cookies and the rest, and a
 * label. choose_default_variant then picks the variant to play first, and the monotonic time of
 * the call fixes when the result is due for refresh.
 */
#include "rivulo/playback/ytdlp_output.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "plugin_support/json_members.h"

#include "rivulo/model/display_text.h"

namespace kelvane::plugin::rivulo {

namespace {

using json_members::Json;
using json_members::member;

// Added to resolved_at in parse_ytdlp_json; only results marked live get the shorter span below.
constexpr int64_t kSoftExpiryNs = 14'400'000'000'000;     // 4 hours
constexpr int64_t kLiveSoftExpiryNs = 1'800'000'000'000;  // 30 minutes

// steady_clock does not follow changes to the wall clock, and its epoch is unspecified, so these
// values only compare with each other within the process.
int64_t monotonic_ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// A codec named by a non-empty string other than "none"; empty otherwise.
std::string codec_of(const Json& format, const char* key) {
    // A missing key or a non-string gives "", so an absent codec and "none" both end up empty for
    // the audio-only and video-only tests.
    std::string codec = json_string_or(format, key);
    return codec == "none" ? std::string() : codec;
}

// ASCII-only case folding, so "COOKIE" matches "Cookie" whatever the locale; bytes outside A-Z are
// compared as they are.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Only spaces and tabs are stripped, and only at the ends; a tab inside a cookie, or any other
// control byte, still gets that cookie dropped by the later byte check.
std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The top level names the media itself, not a page with formats.
bool has_direct_address(const Json& document) {
    return !json_string_or(document, "url").empty() || !json_string_or(document, "manifest_url").empty();
}

// Returns an index into variants, -1 only when there are none. First choice is the first
// "requested_formats" entry whose format_id matches a variant that is not video-only. For example,
// a request for video 137 plus audio 140, where 137 is video-only, picks 140's index, even though
// it is audio-only.
int32_t choose_default_variant(const Json& document, const std::vector<StreamVariant>& variants) {
    if (variants.empty()) return -1;
    if (const Json* requested = json_members::array_member(document, "requested_formats")) {
        for (const Json& wanted : *requested) {
            const std::string id = json_string_or(wanted, "format_id");
            if (id.empty()) continue;
            for (size_t i = 0; i < variants.size(); ++i) {
                if (variants[i].format_id == id && !variants[i].needs_dual_input) return static_cast<int32_t>(i);
            }
        }
    }
    // Searching from the end, so among several variants with both audio and video, or with unnamed
    // codecs, the last one in the list wins.
    for (size_t i = variants.size(); i-- > 0;) {
        if (!variants[i].audio_only && !variants[i].needs_dual_input) return static_cast<int32_t>(i);
    }
    for (size_t i = variants.size(); i-- > 0;) {
        if (!variants[i].manifest_url.empty()) return static_cast<int32_t>(i);
    }
    // Only reached when every variant is audio-only or video-only and none has a manifest address.
    return static_cast<int32_t>(variants.size() - 1);
}

}  // namespace

double json_number_or(const Json& object, const char* key) {
    return json_members::number_member(object, key).value_or(0.0);
}

int32_t json_int_or(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (v == nullptr) return 0;
    // Casting through uint32_t keeps the low 32 bits, e.g. 4294967297 gives 1 and 2147483648 gives
    // -2147483648.
    if (v->is_number_unsigned()) return static_cast<int32_t>(static_cast<uint32_t>(v->get<uint64_t>()));
    if (v->is_number_integer()) return static_cast<int32_t>(static_cast<uint32_t>(v->get<int64_t>()));
    if (v->is_number_float()) {
        // Converting an out-of-range double to an integer is undefined.
        const double d = std::trunc(v->get<double>());
        // trunc passes NaN through, so it is caught here; the infinities fall into the two
        // saturating branches below.
        if (std::isnan(d)) return 0;
        // Both 32-bit limits are exact as doubles, so e.g. 3e9 gives 2147483647 and -3e9 gives
        // -2147483648.
        if (d >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
        if (d <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(d);
    }
    return 0;
}

std::string json_string_or(const Json& object, const char* key) {
    return json_members::string_or(object, key, "");
}

// Only format_id: for a format without one the label is empty, whereas its id got a "fmt_" name.
std::string build_variant_label(const StreamVariant& variant) {
    return variant.format_id;
}

std::string url_authority(std::string_view url) {
    const size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
    std::string_view rest = url.substr(scheme_end + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // The last '@' ends the user information, so an '@' inside a password leaves nothing of it in
    // the host.
    const size_t at = rest.rfind('@');
    if (at != std::string_view::npos) rest.remove_prefix(at + 1);
    return std::string(rest);
}

std::string ffmpeg_cookies_from_header(std::string_view cookie_header, std::string_view url) {
    const std::string authority = url_authority(url);
    if (authority.empty()) return {};
    // A control byte (a line break among them) or a ';' in the authority would change how the line
    // reads, so no cookies are produced at all.
    for (char c : authority) {
        if (static_cast<unsigned char>(c) < 0x20 || c == ';') return {};
    }
    std::string out;
    while (!cookie_header.empty()) {
        const size_t semicolon = cookie_header.find(';');
        const std::string_view cookie = trim_blanks(cookie_header.substr(0, semicolon));
        // Moves past the piece just taken; the last piece, with no ';' after it, empties the
        // header and ends the loop.
        cookie_header = semicolon == std::string_view::npos ? std::string_view() : cookie_header.substr(semicolon + 1);
        const size_t equals = cookie.find('=');
        if (equals == 0 || equals == std::string_view::npos) continue;
        bool clean = true;
        for (char c : cookie) clean = clean && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
        if (!clean) continue;
        out.append(cookie);
        out += "; path=/; domain=";
        out += authority;
        out += '\n';
    }
    return out;
}

StreamVariant parse_ytdlp_format(const Json& format, int32_t position) {
    StreamVariant v;
    v.format_id = json_string_or(format, "format_id");
    // A format without a format_id gets an id from its position, e.g. the third object in
    // "formats" becomes "fmt_2".
    v.id = v.format_id.empty() ? "fmt_" + std::to_string(position) : v.format_id;
    v.url = json_string_or(format, "url");
    v.manifest_url = json_string_or(format, "manifest_url");
    v.width = json_int_or(format, "width");
    v.height = json_int_or(format, "height");
    v.fps = json_number_or(format, "fps");
    v.tbr = json_int_or(format, "tbr");

    const std::string vcodec = codec_of(format, "vcodec");
    const std::string acodec = codec_of(format, "acodec");
    // A format naming both codecs, or neither (as a bare file often does), is neither audio_only
    // nor needs_dual_input; only video without audio sets the latter.
    v.audio_only = !acodec.empty() && vcodec.empty();
    v.needs_dual_input = !vcodec.empty() && acodec.empty();

    std::string cookie_header;
    if (const Json* headers = json_members::object_member(format, "http_headers")) {
        for (const auto& [name, value] : headers->items()) {
            if (!value.is_string()) continue;
            const std::string& text = value.get_ref<const std::string&>();
            // User-Agent and Referer must match exactly, but Cookie matches in any case, so a
            // "user-agent" key lands in headers. Values that are not strings are skipped entirely.
            if (name == "User-Agent") {
                v.user_agent = text;
            } else if (name == "Referer") {
                v.referer = text;
            } else if (equals_ignoring_case(name, "Cookie")) {
                // Never a plain header: the player would send it to every
                // host, redirects and segment hosts included.
                if (!cookie_header.empty()) cookie_header += "; ";
                // JSON keys may differ only in case, so several Cookie headers are joined with ";
                // " into one value before conversion.
                cookie_header += text;
            } else {
                v.headers.emplace_back(name, text);
            }
        }
    }
    // Cookies are scoped to the format's own address, or to its manifest address when it has none;
    // with neither, the authority is empty and no cookies are set.
    if (!cookie_header.empty())
        v.cookies = ffmpeg_cookies_from_header(cookie_header, v.url.empty() ? v.manifest_url : v.url);

    // For example, opus at tbr 129 gives "audio opus 129k", height 720 with avc1 alone gives "720p
    // avc1 (video only)", and height 1080 with avc1 and mp4a gives "1080p avc1+mp4a".
    if (v.audio_only) {
        v.label = "audio " + acodec;
        if (v.tbr > 0) v.label += " " + std::to_string(v.tbr) + "k";
    } else if (v.height > 0) {
        v.label = std::to_string(v.height) + "p";
        std::string codecs = vcodec;
        if (!acodec.empty()) codecs += (codecs.empty() ? "" : "+") + acodec;
        if (!codecs.empty()) v.label += " " + codecs;
        if (v.needs_dual_input) v.label += " (video only)";
    } else {
        v.label = build_variant_label(v);
    }
    return v;
}

ResolveOutcome parse_ytdlp_json(std::string_view output, const std::string& source_url) {
    ResolveOutcome outcome;
    // The third argument false makes invalid text yield a discarded value instead of throwing,
    // which the check below turns into resolve_failed.
    const Json document = Json::parse(output, nullptr, false);
    if (document.is_discarded()) {
        outcome.error.kind = ErrorKind::resolve_failed;
        outcome.error.message = "Failed to parse yt-dlp output as JSON";
        outcome.error.detail = "json::parse returned discarded";
        return outcome;
    }
    if (!document.is_object()) {
        outcome.error.kind = ErrorKind::resolve_failed;
        outcome.error.message = "yt-dlp returned unexpected JSON (not an object)";
        outcome.error.detail = "Top-level JSON is not an object";
        return outcome;
    }

    ResolveResult& r = outcome.result;
    r.source_url = source_url;
    r.webpage_url = json_string_or(document, "webpage_url");
    r.title = json_string_or(document, "title");
    r.channel = json_string_or(document, "channel");
    // uploader stands in only when channel is missing, empty or not a string.
    if (r.channel.empty()) r.channel = json_string_or(document, "uploader");
    cut_display_text(r.title);
    cut_display_text(r.channel);
    r.thumbnail = json_string_or(document, "thumbnail");
    r.is_live = json_members::bool_or(document, "is_live", false);
    r.duration = json_number_or(document, "duration");

    // The page's live flag is copied onto every variant, but a variant already marked live is
    // never unset here.
    const auto add_variant = [&r](StreamVariant v) {
        if (r.is_live) v.is_live = true;
        cut_display_text(v.label);
        r.variants.push_back(std::move(v));
    };
    if (const Json* formats = json_members::array_member(document, "formats")) {
        // The reserve counts non-object elements too; those are skipped and take no position.
        r.variants.reserve(formats->size());
        int32_t position = 0;
        for (const Json& format : *formats) {
            if (format.is_object()) add_variant(parse_ytdlp_format(format, position++));
        }
    } else if (has_direct_address(document)) {
        // A link straight to a media file whose address names no media type
        // (no extension): yt-dlp lists no formats and describes the one
        // file at the top level, as it would describe a format.
        add_variant(parse_ytdlp_format(document, 0));
    }
    // Runs also when no variant was found, leaving default_variant at -1.
    r.default_variant = choose_default_variant(document, r.variants);
    r.resolved_at = monotonic_ns();
    // With resolved_at t, a live result is due at t + 1.8e12 ns and any other at t + 1.44e13 ns.
    r.soft_expiry_at = r.resolved_at + (r.is_live ? kLiveSoftExpiryNs : kSoftExpiryNs);
    // ok even with no variants: a page with neither formats nor a direct address still succeeds.
    outcome.ok = true;
    return outcome;
}

}  // namespace kelvane::plugin::rivulo
