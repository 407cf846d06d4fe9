/*
 * Tests check how parse_ytdlp_json turns yt-dlp's JSON answer into a ResolveResult: title,
 * channel, one StreamVariant per format with headers and cookies split out, a default variant and
 * expiry times. They also cover the JSON number and string readers and the cookie helpers the
 * parser uses. Most tests go through resolve, which expects success. Failure cases call
 * parse_ytdlp_json directly. Cases cover wrong types, numeric saturation, display-length cuts, and
 * how the default variant is picked with and without requested_formats.
 */
#include "rivulo/playback/ytdlp_output.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "rivulo/model/display_text.h"

namespace {

using namespace kelvane::plugin::rivulo;
using Json = nlohmann::json;

// Passing no callback and turning exceptions off makes bad text yield a discarded value instead of
// throwing.
Json parse(const char* text) {
    return Json::parse(text, nullptr, false);
}

// The fixed page address lets tests check that source_url comes from this argument, not from the
// JSON. On failure the message is printed, but the default result is still returned.
ResolveResult resolve(const std::string& text) {
    ResolveOutcome o = parse_ytdlp_json(text, "https://page.example/watch");
    EXPECT_TRUE(o.ok) << o.error.message;
    return o.result;
}

TEST(YtDlpOutput, DocumentsThatAreNotObjectsFail) {
    struct Case {
        const char* text;
        const char* message;
        const char* detail;
    };
    // There are two failure stages. Text that does not parse gives the "discarded" detail, while
    // valid JSON that is not an object gives the not-an-object message. Both report
    // resolve_failed, exit_code -1, not retryable, and an empty stderr excerpt.
    const Case cases[] = {
        {"", "Failed to parse yt-dlp output as JSON", "json::parse returned discarded"},
        {"not json", "Failed to parse yt-dlp output as JSON", "json::parse returned discarded"},
        {"{\"title\": ", "Failed to parse yt-dlp output as JSON", "json::parse returned discarded"},
        {"null", "yt-dlp returned unexpected JSON (not an object)", "Top-level JSON is not an object"},
        {"[1,2]", "yt-dlp returned unexpected JSON (not an object)", "Top-level JSON is not an object"},
        {"\"text\"", "yt-dlp returned unexpected JSON (not an object)", "Top-level JSON is not an object"},
    };
    for (const Case& c : cases) {
        const ResolveOutcome o = parse_ytdlp_json(c.text, "u");
        EXPECT_FALSE(o.ok) << c.text;
        EXPECT_EQ(o.error.kind, ErrorKind::resolve_failed);
        EXPECT_EQ(o.error.message, c.message);
        EXPECT_EQ(o.error.detail, c.detail);
        EXPECT_EQ(o.error.exit_code, -1);
        EXPECT_FALSE(o.error.retryable);
        EXPECT_EQ(o.error.stderr_excerpt, "");
    }
}

TEST(YtDlpOutput, DirectFileWithTopLevelFields) {
    const ResolveResult r = resolve(R"({
        "title": "Clip \u00e9", "channel": "", "uploader": "Up", "thumbnail": "https://i.example/t.jpg",
        "webpage_url": "https://page.example/canonical", "duration": 62.5, "is_live": false,
        "formats": [{"format_id": "mp4", "url": "https://cdn.example/clip.mp4", "vcodec": null, "ext": "mp4",
                     "http_headers": {"User-Agent": "UA/1", "Accept": "*/*", "Sec-Fetch-Mode": "navigate",
                                      "Referer": "https://page.example/"}}]})");
    EXPECT_EQ(r.source_url, "https://page.example/watch");
    EXPECT_EQ(r.webpage_url, "https://page.example/canonical");
    EXPECT_EQ(r.title, "Clip é");
    EXPECT_EQ(r.channel, "Up");  // empty channel: the uploader
    EXPECT_EQ(r.thumbnail, "https://i.example/t.jpg");
    EXPECT_EQ(r.duration, 62.5);
    EXPECT_FALSE(r.is_live);
    ASSERT_EQ(r.variants.size(), 1u);
    const StreamVariant& v = r.variants[0];
    EXPECT_EQ(v.id, "mp4");
    EXPECT_EQ(v.label, "mp4");
    EXPECT_EQ(v.url, "https://cdn.example/clip.mp4");
    // User-Agent and Referer are lifted out of http_headers into their own fields and do not stay
    // in headers.
    EXPECT_EQ(v.user_agent, "UA/1");
    EXPECT_EQ(v.referer, "https://page.example/");
    // The remaining headers come out in the key order of nlohmann::json's sorted objects, not in
    // document order.
    EXPECT_EQ(v.headers, (HeaderList{{"Accept", "*/*"}, {"Sec-Fetch-Mode", "navigate"}}));
    EXPECT_EQ(v.cookies, "");
    EXPECT_FALSE(v.audio_only);
    EXPECT_FALSE(v.needs_dual_input);
    // The single format has no codec information, so it counts as complete and becomes the
    // default.
    EXPECT_EQ(r.default_variant, 0);
    EXPECT_GT(r.resolved_at, 0);
    // A non-live result's soft expiry lies eight times as far from resolved_at as the live one
    // checked below.
    EXPECT_EQ(r.soft_expiry_at - r.resolved_at, 14'400'000'000'000);
}

// An HLS master as yt-dlp lists it: one format per variant playlist, each
// with the master as manifest_url; video-only and audio-only formats beside.
TEST(YtDlpOutput, HlsMasterWithPerVariantFormatsAndRequestedFormats) {
    // The labels show the pattern. A complete format is "<height>p vcodec+acodec". Video-only adds
    // "(video only)". Audio-only becomes "audio <codec> <tbr>k", with tbr truncated, so 129.6
    // gives 129.
    const char* doc = R"({"title": "T", "formats": [
        {"format_id": "hls-360", "url": "https://h.example/360.m3u8", "manifest_url": "https://h.example/master.m3u8",
         "width": 640, "height": 360, "fps": 30, "tbr": 800.9, "vcodec": "avc1.4d401e", "acodec": "mp4a.40.2"},
        {"format_id": "hls-1080", "url": "https://h.example/1080.m3u8", "manifest_url": "https://h.example/master.m3u8",
         "width": 1920, "height": 1080, "fps": 60, "tbr": 5000, "vcodec": "avc1.640028", "acodec": "mp4a.40.2"},
        {"format_id": "137", "url": "https://d.example/v", "height": 1080, "vcodec": "avc1.640028", "acodec": "none"},
        {"format_id": "251", "url": "https://d.example/a", "vcodec": "none", "acodec": "opus", "tbr": 129.6}],
        "requested_formats": [{"format_id": "137"}, {"format_id": "251"}]})";
    const ResolveResult r = resolve(doc);
    ASSERT_EQ(r.variants.size(), 4u);
    EXPECT_EQ(r.variants[0].label, "360p avc1.4d401e+mp4a.40.2");
    // A tbr of 800.9 is read as an integer and truncated to 800.
    EXPECT_EQ(r.variants[0].tbr, 800);
    EXPECT_EQ(r.variants[0].fps, 30.0);
    EXPECT_EQ(r.variants[0].width, 640);
    EXPECT_EQ(r.variants[0].manifest_url, "https://h.example/master.m3u8");
    EXPECT_EQ(r.variants[1].label, "1080p avc1.640028+mp4a.40.2");
    // An acodec of "none" marks video-only, which sets needs_dual_input.
    EXPECT_EQ(r.variants[2].label, "1080p avc1.640028 (video only)");
    EXPECT_TRUE(r.variants[2].needs_dual_input);
    EXPECT_EQ(r.variants[3].label, "audio opus 129k");
    EXPECT_TRUE(r.variants[3].audio_only);
    EXPECT_EQ(r.variants[3].tbr, 129);
    // The video-only requested format is passed over for the audio-only one.
    EXPECT_EQ(r.default_variant, 3);

    // Without requested formats: the last that is neither audio- nor video-only.
    Json without = parse(doc);
    // Without requested_formats, the complete formats are 0 and 1, and the last of them, 1, wins.
    without.erase("requested_formats");
    EXPECT_EQ(resolve(without.dump()).default_variant, 1);

    // Only audio and video-only formats: the last with a manifest, else the last.
    EXPECT_EQ(resolve(R"({"formats": [
        {"format_id": "a", "manifest_url": "m", "vcodec": "none", "acodec": "opus"},
        {"format_id": "v", "vcodec": "vp9", "acodec": "none"}]})")
                  .default_variant,
              0);
    // Neither format has a manifest here, so the last one, 1, is taken. In the case before, the
    // audio format with a manifest beat the later video-only one.
    EXPECT_EQ(resolve(R"({"formats": [{"format_id": "a", "vcodec": "none", "acodec": "opus"},
        {"format_id": "v", "vcodec": "vp9", "acodec": "none"}]})")
                  .default_variant,
              1);
    // Both codecs "none" counts as neither: a candidate for step three.
    EXPECT_EQ(resolve(R"({"formats": [{"format_id": "x", "vcodec": "none", "acodec": "none"},
        {"format_id": "a", "vcodec": "none", "acodec": "opus"}]})")
                  .default_variant,
              0);
    // With no formats and no top-level url or manifest there is no variant, and -1 marks no
    // default.
    EXPECT_EQ(resolve(R"({"title": "no formats"})").default_variant, -1);
}

// A link straight to a file whose address names no media type: yt-dlp
// 2023.03 answers with the file at the top level ("direct") and no formats.
TEST(YtDlpOutput, ADirectLinkWithoutFormatsIsOneVariant) {
    // With no formats list, the top-level url, format_id and http_headers become one variant, and
    // the label falls back to the format id.
    const ResolveResult r = resolve(R"({"id": "video", "title": "video", "direct": true,
        "url": "http://127.0.0.1:8765/video", "webpage_url": "http://127.0.0.1:8765/video",
        "extractor": "generic", "ext": "unknown_video", "protocol": "http", "format_id": "0",
        "http_headers": {"User-Agent": "UA/2", "Accept": "*/*"}, "video_ext": "unknown_video", "audio_ext": "none"})");
    ASSERT_EQ(r.variants.size(), 1u);
    const StreamVariant& v = r.variants[0];
    EXPECT_EQ(v.url, "http://127.0.0.1:8765/video");
    EXPECT_EQ(v.id, "0");
    EXPECT_EQ(v.label, "0");
    EXPECT_EQ(v.user_agent, "UA/2");
    EXPECT_EQ(v.headers, (HeaderList{{"Accept", "*/*"}}));
    EXPECT_FALSE(v.audio_only);
    EXPECT_FALSE(v.needs_dual_input);
    EXPECT_EQ(r.default_variant, 0);
    EXPECT_EQ(r.title, "video");

    // A stream's playlist at the top level is one variant as well, live when the answer is.
    const ResolveResult live = resolve(R"({"is_live": true, "manifest_url": "https://cdn.example/live.m3u8"})");
    ASSERT_EQ(live.variants.size(), 1u);
    EXPECT_EQ(live.variants[0].manifest_url, "https://cdn.example/live.m3u8");
    // With no format_id, the id is "fmt_" plus the variant's index.
    EXPECT_EQ(live.variants[0].id, "fmt_0");
    EXPECT_TRUE(live.variants[0].is_live);

    // A format list, even an empty one, is the answer: the top level is then the page, not a file.
    EXPECT_TRUE(resolve(R"({"url": "https://page.example/x", "formats": []})").variants.empty());
    // Once formats exist, the top-level url is ignored and each format's own url is used.
    EXPECT_EQ(resolve(R"({"url": "https://page.example/x", "formats": [{"format_id": "f", "url": "https://c/f"}]})")
                  .variants.at(0)
                  .url,
              "https://c/f");
    // Nothing to play at the top level: no variant.
    EXPECT_TRUE(resolve(R"({"url": "", "title": "T"})").variants.empty());
    // A non-string url counts as absent.
    EXPECT_TRUE(resolve(R"({"url": 5})").variants.empty());
}

TEST(YtDlpOutput, LiveResultsMarkEveryVariantAndExpireSooner) {
    // Formats with no url or manifest still become variants.
    const ResolveResult r = resolve(R"({"is_live": true, "formats": [{"format_id": "a"}, {"format_id": "b"}]})");
    EXPECT_TRUE(r.is_live);
    ASSERT_EQ(r.variants.size(), 2u);
    EXPECT_TRUE(r.variants[0].is_live);
    EXPECT_TRUE(r.variants[1].is_live);
    EXPECT_EQ(r.soft_expiry_at - r.resolved_at, 1'800'000'000'000);
}

TEST(YtDlpOutput, MissingFieldsAndWrongTypesGiveDefaults) {
    // Every field of the wrong type reads as its default, and non-object format entries are
    // skipped.
    const ResolveResult r = resolve(R"({"title": 5, "channel": null, "uploader": ["x"], "is_live": "true",
        "duration": null, "thumbnail": {}, "formats": [
        7, {"url": 1, "width": "640", "height": 1e300, "fps": "30", "tbr": -1e300,
            "http_headers": {"X-Num": 5, "User-Agent": null, "user-agent": "lower", "Accept": "a"}},
        {"format_id": 18}, {"format_id": "18"}, "text", {"format_id": ""}]})");
    EXPECT_EQ(r.title, "");
    EXPECT_EQ(r.channel, "");
    EXPECT_FALSE(r.is_live);
    EXPECT_EQ(r.duration, 0.0);
    EXPECT_EQ(r.thumbnail, "");
    ASSERT_EQ(r.variants.size(), 4u);  // the number and the text are skipped
    const StreamVariant& a = r.variants[0];
    // The "fmt_" numbers follow the position among kept variants, not the array index. The object
    // after the skipped 7 is fmt_0, and the empty id after the skipped text is fmt_3.
    EXPECT_EQ(a.id, "fmt_0");
    EXPECT_EQ(a.format_id, "");
    EXPECT_EQ(a.url, "");
    // Numbers given as strings, like "640" and "30", read as zero.
    EXPECT_EQ(a.width, 0);
    EXPECT_EQ(a.height, std::numeric_limits<int32_t>::max());  // saturated, not undefined
    // -1e300 saturates to the int32 minimum, just as 1e300 saturated to the maximum.
    EXPECT_EQ(a.tbr, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(a.fps, 0.0);
    EXPECT_EQ(a.user_agent, "");
    // A null User-Agent leaves user_agent empty. The lowercase user-agent is not lifted, so that
    // match is case-sensitive. The number-valued X-Num is dropped, and sorted key order puts
    // Accept first.
    EXPECT_EQ(a.headers, (HeaderList{{"Accept", "a"}, {"user-agent", "lower"}}));
    EXPECT_EQ(r.variants[1].id, "fmt_1");  // a number is not a format id
    EXPECT_EQ(r.variants[2].id, "18");
    EXPECT_EQ(r.variants[3].id, "fmt_3");
    EXPECT_EQ(r.variants[3].label, "");
}

TEST(YtDlpOutput, OutsideTextsAreCutForDisplayAndAddressesKeptWhole) {
    std::string huge = "a";
    while (huge.size() < 1024 * 1024) huge += "\xC3\xA9";
    // A page address over 4 KB long shows that addresses are never shortened.
    const std::string page = "https://page.example/" + std::string(4096, 'p');
    Json doc = {
        {"title", huge},
        {"uploader", huge},
        {"webpage_url", page},
        {"thumbnail", page},
        {"formats", Json::array({{{"format_id", huge}, {"url", page}, {"vcodec", "none"}, {"acodec", "none"}}})}};
    const ResolveResult r = resolve(doc.dump());
    // huge is one byte followed by repeated two-byte pairs, so cutting at exactly
    // kDisplayTextBytes could split a pair. The expected prefix is one byte shorter.
    const std::string cut = huge.substr(0, kDisplayTextBytes - 1);  // the last character kept whole
    EXPECT_EQ(r.title, cut);
    EXPECT_EQ(r.channel, cut);
    ASSERT_EQ(r.variants.size(), 1u);
    EXPECT_EQ(r.variants[0].label, cut);
    EXPECT_EQ(r.variants[0].format_id, huge);  // an identifier, not shown
    EXPECT_EQ(r.variants[0].url, page);
    EXPECT_EQ(r.webpage_url, page);
    EXPECT_EQ(r.thumbnail, page);
}

TEST(YtDlpOutput, NumberReaders) {
    const Json o = parse(R"({"i": -3, "u": 18446744073709551615, "f": 2.9, "nf": -2.9, "big": 4294967297,
                             "s": "1", "b": true, "n": null})");
    // json_number_or reads any JSON number as a double, including the largest unsigned 64-bit
    // value. A string or a missing key gives 0.
    EXPECT_EQ(json_number_or(o, "i"), -3.0);
    EXPECT_EQ(json_number_or(o, "u"), 18446744073709551615.0);
    EXPECT_EQ(json_number_or(o, "f"), 2.9);
    EXPECT_EQ(json_number_or(o, "s"), 0.0);
    EXPECT_EQ(json_number_or(o, "missing"), 0.0);
    // json_int_or truncates toward zero, so 2.9 gives 2 and -2.9 gives -2.
    EXPECT_EQ(json_int_or(o, "f"), 2);
    EXPECT_EQ(json_int_or(o, "nf"), -2);
    // 4294967297 is 2^32 + 1, so keeping the low 32 bits leaves 1. The largest unsigned 64-bit
    // value likewise becomes -1.
    EXPECT_EQ(json_int_or(o, "big"), 1);  // low 32 bits
    EXPECT_EQ(json_int_or(o, "u"), -1);
    // Booleans and null give 0, and so does a non-object document.
    EXPECT_EQ(json_int_or(o, "b"), 0);
    EXPECT_EQ(json_int_or(o, "n"), 0);
    // json_string_or returns only actual strings, so the number -3 gives "".
    EXPECT_EQ(json_string_or(o, "s"), "1");
    EXPECT_EQ(json_string_or(o, "i"), "");
    EXPECT_EQ(json_int_or(parse("[1]"), "x"), 0);
}

// A Cookie header never stays among the headers the player sends to every
// host; it becomes FFmpeg cookie lines bound to the format address's host.
TEST(YtDlpOutput, CookieHeaderBecomesDomainBoundCookies) {
    // The Cookie header, matched as Cookie or cookie, is removed from headers. Each pair becomes a
    // line "name=value; path=/; domain=<host[:port]>". Spaces around a pair are trimmed, a value
    // may itself hold '=', and an empty value is kept.
    const ResolveResult r = resolve(R"({"formats": [
        {"format_id": "a", "url": "https://media.example:8443/v.mp4?x=1",
         "http_headers": {"Cookie": "SID=abc; PREF=f1=2&f2=3 ;empty=", "Accept": "*/*"}},
        {"format_id": "b", "manifest_url": "http://user:pw@hls.example/m.m3u8", "http_headers": {"cookie": "k=v"}},
        {"format_id": "c", "url": "relative/path", "http_headers": {"Cookie": "k=v"}}]})");
    ASSERT_EQ(r.variants.size(), 3u);
    EXPECT_EQ(r.variants[0].headers, (HeaderList{{"Accept", "*/*"}}));
    EXPECT_EQ(r.variants[0].cookies,
              "SID=abc; path=/; domain=media.example:8443\n"
              "PREF=f1=2&f2=3; path=/; domain=media.example:8443\n"
              "empty=; path=/; domain=media.example:8443\n");
    EXPECT_TRUE(r.variants[1].headers.empty());
    // Variant b has no url, so its manifest_url supplies the host. The user:pw@ part is left out
    // of the domain.
    EXPECT_EQ(r.variants[1].cookies, "k=v; path=/; domain=hls.example\n");
    // No host to bind them to: dropped rather than sent everywhere.
    EXPECT_TRUE(r.variants[2].headers.empty());
    // A relative path has no authority, so its cookies are dropped.
    EXPECT_EQ(r.variants[2].cookies, "");

    struct Case {
        const char* header;
        const char* url;
        const char* want;
    };
    // Pairs with no '=' or an empty name are skipped. A pair containing CR or LF is dropped whole
    // while later pairs survive. Bracketed IPv6 hosts keep their port. An empty url, a url with no
    // host, or an empty header gives nothing.
    const Case cases[] = {
        {"a=1", "https://h.example", "a=1; path=/; domain=h.example\n"},
        {"a=1", "https://[::1]:9000/x", "a=1; path=/; domain=[::1]:9000\n"},
        {"noequals; =novalue; b=2", "https://h.example/", "b=2; path=/; domain=h.example\n"},
        {"a=1\r\nX-Injected: y; b=2", "https://h.example/", "b=2; path=/; domain=h.example\n"},
        {"a=1", "", ""},
        {"a=1", "https://", ""},
        {"", "https://h.example/", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ffmpeg_cookies_from_header(c.header, c.url), c.want) << c.header;
    // url_authority drops userinfo, path, query and fragment and keeps the port. Text with no
    // scheme separator yields "".
    EXPECT_EQ(url_authority("https://u@h.example:1/p?q#f"), "h.example:1");
    EXPECT_EQ(url_authority("h.example/p"), "");
}

}  // namespace
