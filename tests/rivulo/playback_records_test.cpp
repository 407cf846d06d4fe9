/*
 * Checks the small helpers around playback records. The name functions turn each enum value into a
 * fixed string, and values outside the enum fall back to a default string. Quality policies parse
 * only from exact text, step through a fixed cycle and map to a target picture height. A media
 * open request is built from a stream variant, which picks its address by precedence and copies
 * the HTTP data across. Default-built completion records read as no event.
 */
#include "rivulo/model/playback_records.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kelvane::plugin::rivulo;

// The casts to 200, 9 and 4 push the name functions outside their enums, where they must still
// return a usable string and not a null pointer.
TEST(PlaybackRecords, NamesAndTheirUnknowns) {
    EXPECT_STREQ(error_kind_name(ErrorKind::resolve_tool_missing), "resolve_tool_missing");
    EXPECT_STREQ(error_kind_name(ErrorKind::authentication_required), "authentication_required");
    EXPECT_STREQ(error_kind_name(ErrorKind::cancelled), "cancelled");
    // ErrorKind::none has no name of its own and reads exactly like an out-of-range value.
    EXPECT_STREQ(error_kind_name(ErrorKind::none), "unknown");
    EXPECT_STREQ(error_kind_name(static_cast<ErrorKind>(200)), "unknown");
    EXPECT_STREQ(quality_policy_name(QualityPolicy::p720), "720p");
    // An unknown quality policy reads as "auto", the same policy that unrecognised text parses to,
    // not as "unknown".
    EXPECT_STREQ(quality_policy_name(static_cast<QualityPolicy>(9)), "auto");
    EXPECT_STREQ(refresh_reason_name(RefreshReason::playback_failure), "playback_failure");
    EXPECT_STREQ(refresh_reason_name(static_cast<RefreshReason>(4)), "unknown");
}

TEST(PlaybackRecords, QualityPolicyParseCycleAndHeight) {
    struct Case {
        const char* text;
        QualityPolicy want;
    };
    // Parsing is exact: letter case, a leading space and the empty string all fall through to
    // automatic rather than being corrected.
    const Case cases[] = {
        {"best", QualityPolicy::best},      {"1080p", QualityPolicy::p1080},     {"720p", QualityPolicy::p720},
        {"audio", QualityPolicy::audio},    {"auto", QualityPolicy::automatic},  {"", QualityPolicy::automatic},
        {"Best", QualityPolicy::automatic}, {"1080P", QualityPolicy::automatic}, {" 720p", QualityPolicy::automatic}};
    for (const Case& c : cases) EXPECT_EQ(parse_quality_policy(c.text), c.want) << c.text;
    // Round trip over the enum values 0 to 4: the name of each policy must parse back to that
    // policy, with best left out of this check.
    for (int v = 0; v <= 4; ++v) {
        const auto p = static_cast<QualityPolicy>(v);
        if (p != QualityPolicy::best) {
            EXPECT_EQ(parse_quality_policy(quality_policy_name(p)), p);
        }
    }

    // The cycle runs automatic, 1080p, 720p, audio and then back to automatic. Best joins it at
    // 1080p, and an out-of-range value restarts it at automatic.
    EXPECT_EQ(next_quality_policy(QualityPolicy::automatic), QualityPolicy::p1080);
    EXPECT_EQ(next_quality_policy(QualityPolicy::best), QualityPolicy::p1080);
    EXPECT_EQ(next_quality_policy(QualityPolicy::p1080), QualityPolicy::p720);
    EXPECT_EQ(next_quality_policy(QualityPolicy::p720), QualityPolicy::audio);
    EXPECT_EQ(next_quality_policy(QualityPolicy::audio), QualityPolicy::automatic);
    EXPECT_EQ(next_quality_policy(static_cast<QualityPolicy>(7)), QualityPolicy::automatic);
    EXPECT_EQ(quality_target_height(QualityPolicy::p1080), 1080);
    EXPECT_EQ(quality_target_height(QualityPolicy::p720), 720);
    // Best sets no height limit, which is given as 0.
    EXPECT_EQ(quality_target_height(QualityPolicy::best), 0);
}

TEST(PlaybackRecords, MediaOpenRequestPrefersManifestThenUrlThenFallback) {
    StreamVariant v;
    v.manifest_url = "https://m/master.m3u8";
    v.url = "https://d/v.mp4";
    v.fallback_url = "https://f/v.mp4";
    v.user_agent = "UA";
    v.referer = "https://page/";
    v.cookies = "a=1; path=/; domain=d\n";
    v.headers = {{"Accept", "*/*"}};
    v.is_live = true;
    v.width = 1280;
    v.height = 720;
    v.tbr = 2500;
    // With all three addresses set, the manifest wins; clearing them one by one further down walks
    // the order manifest, url, fallback.
    MediaOpenRequest r = make_media_open_request(v, "Title");
    EXPECT_EQ(r.url, "https://m/master.m3u8");
    EXPECT_EQ(r.user_agent, "UA");
    EXPECT_EQ(r.referer, "https://page/");
    // Cookies pass through unchanged, with their trailing newline kept.
    EXPECT_EQ(r.cookies, v.cookies);
    EXPECT_EQ(r.headers, v.headers);
    EXPECT_TRUE(r.is_live);
    EXPECT_EQ(r.title, "Title");
    // Size and rate pick the variant's program when the address is a master playlist.
    EXPECT_EQ(r.width, 1280);
    EXPECT_EQ(r.height, 720);
    EXPECT_EQ(r.tbr, 2500);
    v.manifest_url.clear();
    EXPECT_EQ(make_media_open_request(v, "").url, "https://d/v.mp4");
    v.url.clear();
    EXPECT_EQ(make_media_open_request(v, "").url, "https://f/v.mp4");
    // A variant with no address at all gives an empty URL rather than failing.
    EXPECT_EQ(make_media_open_request(StreamVariant{}, "").url, "");
}

TEST(PlaybackRecords, DefaultsReadAsNothingHappened) {
    const ResolveCompletion c;
    EXPECT_FALSE(c.failed);
    EXPECT_EQ(c.generation, 0u);
    EXPECT_EQ(c.session_id, 0u);
    EXPECT_TRUE(c.result.variants.empty());
    // Here -1 stands for no variant chosen and -1 for no exit code, so a fresh record cannot be
    // mistaken for a real result.
    EXPECT_EQ(c.result.default_variant, -1);
    EXPECT_EQ(c.error.kind, ErrorKind::none);
    EXPECT_EQ(c.error.exit_code, -1);
    EXPECT_FALSE(c.error.retryable);
}

}  // namespace
