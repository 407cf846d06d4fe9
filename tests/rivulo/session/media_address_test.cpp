// Which media addresses of a resolve the session plays: http and https, and
// a path naming no scheme; everything FFmpeg would read through another
// protocol is refused before the player sees it, also while something plays.
#include <gtest/gtest.h>

#include <string>

#include "rivulo/session/media_address.h"
#include "tests/rivulo/session/session_fixture.h"

namespace kelvane::plugin::rivulo::testing {
namespace {

// The expected schemes are the text before the first colon, in its own case, with commas and plus
// signs kept in it; a slash before any colon, or no colon at all, leaves the scheme empty. Only an
// empty scheme, or http and https in any case, is allowed, so a drive letter or a lookalike such
// as httpx is refused.
TEST(MediaAddress, SchemesAsFfmpegReadsThem) {
    struct Case {
        const char* url;
        const char* scheme;
        bool allowed;
    };
    const Case cases[] = {
        {"https://cdn.example/a.mp4?sig=1", "https", true},
        {"http://cdn.example/a.m3u8", "http", true},
        {"HTTPS://CDN.EXAMPLE/A", "HTTPS", true},
        {"/media/clip.mp4", "", true},
        {"clip.mp4", "", true},
        {"dir/odd:name.mp4", "", true},
        {"file:///etc/passwd", "file", false},
        {"FILE:/etc/passwd", "FILE", false},
        {"ftp://files.example/a.mp4", "ftp", false},
        {"rtmp://live.example/app", "rtmp", false},
        {"pipe:0", "pipe", false},
        {"concat:/a.ts|/b.ts", "concat", false},
        {"subfile,,start,0,end,0,,:/etc/passwd", "subfile,,start,0,end,0,,", false},
        {"crypto+http://cdn.example/a.ts", "crypto+http", false},
        {"data:video/mp4;base64,AAAA", "data", false},
        {"httpx://cdn.example/a", "httpx", false},
        {"C:\\media\\clip.mp4", "C", false},
        {"", "", true},
    };
    for (const Case& c : cases) {
        // Streaming the address names which of the cases failed.
        EXPECT_EQ(media_address_scheme(c.url), c.scheme) << c.url;
        EXPECT_EQ(media_address_allowed(c.url), c.allowed) << c.url;
    }
}

class MediaAddressRefusalTest : public SessionTest {};

TEST_F(MediaAddressRefusalTest, AFileAddressInAResolverAnswerIsRefusedWithAClearError) {
    ResolveResult r = two_variant_result();
    // The address names a test file that exists, so the refusal can come only from its scheme, not
    // from a missing file.
    r.variants[0].url = "file://" + test_media("pattern.mp4");
    session().open_url(kPage);
    // Only log lines written after this mark are counted, so the refusal must be logged exactly
    // once.
    const size_t mark = log_mark();
    session().on_resolved(r);
    EXPECT_EQ(session().state(), PlaybackState::error);
    EXPECT_EQ(session().last_error().kind, ErrorKind::playback_open_failed);
    EXPECT_EQ(session().last_error().message, "Media address refused: only http and https are played");
    EXPECT_EQ(session().last_error().detail, "scheme \"file\"");
    // A refused address is final: no retry is scheduled for it.
    EXPECT_FALSE(session().retry_pending());
    EXPECT_EQ(session().player(), nullptr);  // no player was ever made for it
    EXPECT_EQ(count_in_log("ERROR Refused media address with scheme \"file\": only http and https are played", mark),
              1u);
}

TEST_F(MediaAddressRefusalTest, ARefreshAnsweringWithAnotherSchemeStopsWhatPlayedAndOpensNothing) {
    play();
    session().refresh(RefreshReason::manual);
    ASSERT_EQ(session().state(), PlaybackState::refreshing);
    ResolveResult r = two_variant_result();
    // Here the manifest address, not the plain url, carries the refused scheme, so both fields are
    // checked.
    r.variants[0].manifest_url = "concat:" + test_media("pattern.mp4") + "|" + test_media("pattern.mp4");
    session().on_resolved(r);
    EXPECT_EQ(session().state(), PlaybackState::error);
    EXPECT_EQ(session().last_error().detail, "scheme \"concat\"");
    // The player from the earlier play is kept but closed, and no picture stays on show.
    ASSERT_NE(session().player(), nullptr);
    EXPECT_FALSE(session().player()->is_open());
    EXPECT_EQ(session().video_frame(), nullptr);
}

}  // namespace
}  // namespace kelvane::plugin::rivulo::testing
