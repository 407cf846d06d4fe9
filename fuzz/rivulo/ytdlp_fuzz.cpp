// yt-dlp's standard output as rivulo reads it: the one JSON document of a
// resolve (every format a variant, its headers and cookies), and the JSON
// lines of a search. Both readers get the whole input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "fuzz/support/fuzz_text.h"
#include "rivulo/playback/ytdlp_output.h"
#include "rivulo/search/ytdlp_search_provider.h"

using namespace kelvane::plugin::rivulo;

namespace {

using kelvane::fuzz::fail;

// Only A to Z are lowered, so bytes outside ASCII must match exactly; this lets "cookie" or
// "COOKIE" count as the Cookie header.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Every cookie line names the authority of the variant's address and holds
// nothing that could end the option's line or start another attribute.
void check_cookies(const StreamVariant& v) {
    // With no cookies there is nothing to scope, so a variant without any address still passes.
    if (v.cookies.empty()) return;
    // The direct address is used first; the manifest address is used only when the direct one is
    // empty.
    const std::string authority = url_authority(v.url.empty() ? v.manifest_url : v.url);
    if (authority.empty()) fail("cookies without an address to scope them to");
    const std::string suffix = "; path=/; domain=" + authority;
    std::string_view rest = v.cookies;
    // Each piece must end with a line feed, so text left over after the last one fails rather than
    // being checked as a line.
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        if (end == std::string_view::npos) fail("a cookie line is not ended");
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (!line.ends_with(suffix)) fail("a cookie line is not scoped to the address");
        for (char c : line) {
            // This covers the whole line, suffix included; DEL is checked only in the cookie part
            // before the suffix.
            if (static_cast<unsigned char>(c) < 0x20) fail("a cookie line holds a control byte");
        }
        const std::string_view cookie = line.substr(0, line.size() - suffix.size());
        for (char c : cookie) {
            if (c == 0x7F) fail("a cookie holds a control byte");
        }
        const size_t equals = cookie.find('=');
        // "=v" has its '=' at 0 and so no name; "v" has no '=' at all.
        if (equals == 0 || equals == std::string_view::npos) fail("a cookie without a name");
    }
}

void check_resolve(std::string_view output) {
    // ok must hold exactly when the whole output parses as one JSON object; a JSON array or number
    // counts as a failure, which must still carry a message.
    const ResolveOutcome outcome = parse_ytdlp_json(output, "https://www.youtube.com/watch?v=aqz-KE-bpKQ");
    const nlohmann::json document = nlohmann::json::parse(output, nullptr, false);
    if (outcome.ok != (!document.is_discarded() && document.is_object()))
        fail("ok differs from the text being an object");
    if (!outcome.ok) {
        if (outcome.error.message.empty()) fail("a failure without a message");
        return;
    }
    const ResolveResult& r = outcome.result;
    const int32_t count = static_cast<int32_t>(r.variants.size());
    // With no variants the default must be -1; with three it must be 0, 1 or 2.
    if (count == 0 ? r.default_variant != -1 : (r.default_variant < 0 || r.default_variant >= count))
        fail("the default variant is off the list");
    // Equal times fail too: the soft expiry must be strictly later.
    if (r.soft_expiry_at <= r.resolved_at) fail("the result expires before it was made");
    for (const StreamVariant& v : r.variants) {
        if (v.id.empty()) fail("a variant without an id");
        if (v.audio_only && v.needs_dual_input) fail("a variant both audio-only and video-only");
        if (v.is_live != r.is_live) fail("a variant's liveness differs from the page's");
        for (size_t i = 0; i < v.headers.size(); ++i) {
            if (equals_ignoring_ascii_case(v.headers[i].first, "Cookie")) fail("a Cookie header kept as a header");
            // The comparison is exact, so these two names in any other case pass this check.
            if (v.headers[i].first == "User-Agent" || v.headers[i].first == "Referer") fail("a header kept twice");
            // Names must strictly rise in byte order, so a repeated name also fails here.
            if (i > 0 && !(v.headers[i - 1].first < v.headers[i].first)) fail("headers out of order");
        }
        check_cookies(v);
    }
}

void check_search(const std::string& output) {
    const YtDlpSearchProvider provider("yt-dlp", false, "", {});
    SearchPage page;
    provider.read_output(output, page);
    std::unordered_set<std::string> ids;
    for (const SearchResult& result : page.results) {
        if (result.id.empty() || result.uri.empty()) fail("a result without an id or address");
        // insert reports false for an id already seen, which catches a result listed twice.
        if (!ids.insert(result.id).second) fail("a result listed twice");
        if (!result.playable || result.kind != ProviderKind::youtube) fail("a result of another kind");
        if (result.badge != (result.is_live ? "LIVE" : "VIDEO")) fail("a badge that does not match liveness");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string output(kelvane::fuzz::as_text(data, size));
    check_resolve(output);
    check_search(output);
    // The cookie header as a page's format carries it, with its format's address on the line before.
    const auto parts = kelvane::fuzz::leading_lines(output, 2);
    // The first line is the format's address and the rest of the input is the header, so the
    // cookie lines are checked against the authority of that first line.
    const std::string cookies = ffmpeg_cookies_from_header(parts[1], parts[0]);
    // The manifest address stays empty, so check_cookies takes the authority from url.
    StreamVariant v;
    v.url = std::string(parts[0]);
    v.cookies = cookies;
    check_cookies(v);
    return 0;
}
