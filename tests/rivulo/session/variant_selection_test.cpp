// Which variant each quality policy picks over typical variant sets, and the
// stream addresses as they reach the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rivulo/model/loggable_address.h"
#include "rivulo/session/playback_state.h"
#include "rivulo/session/variant_selection.h"

namespace kelvane::plugin::rivulo {
namespace {

StreamVariant video(const char* label, int32_t height) {
    StreamVariant v;
    v.label = label;
    v.url = std::string("https://cdn.example/") + label;
    v.height = height;
    return v;
}
StreamVariant audio(const char* label) {
    StreamVariant v = video(label, 0);
    v.audio_only = true;
    return v;
}
StreamVariant video_only(const char* label, int32_t height) {
    StreamVariant v = video(label, height);
    v.needs_dual_input = true;
    return v;
}
StreamVariant no_address(const char* label, int32_t height) {
    StreamVariant v = video(label, height);
    v.url.clear();
    return v;
}
StreamVariant fallback_only(const char* label, int32_t height) {
    StreamVariant v = no_address(label, height);
    v.fallback_url = "https://cdn.example/fallback";
    return v;
}

struct Set {
    const char* name;
    std::vector<StreamVariant> variants;
    int32_t default_variant;
};

const std::vector<Set>& sets() {
    static const std::vector<Set> all = {
        {"empty", {}, -1},
        // A typical page: audio first, videos by size, a video-only 1080p the player cannot use.
        {"typical",
         {audio("a128"), video("360p", 360), video("720p", 720), video_only("1080v", 1080), video("1080p", 1080)},
         2},
        // Equal distances to 1080: 720 and 1440 are both 360 away.
        {"tie", {video("720p", 720), video("1440p", 1440)}, 0},
        {"audio only", {audio("a64"), audio("a128"), no_address("a-none", 0)}, -1},
        {"all dual input", {video_only("720v", 720), video_only("1080v", 1080)}, 0},
        // The proposed default is unusable: the last usable video wins.
        {"bad default", {video("480p", 480), video("720p", 720), no_address("1080p", 1080)}, 2},
        {"default out of range", {video("480p", 480), audio("a128")}, 7},
        // Heightless videos (unknown size) count for automatic but not for a height target.
        {"no heights", {video("src-a", 0), fallback_only("src-b", 0)}, -1},
    };
    return all;
}

struct Row {
    const char* set;
    QualityPolicy policy;
    int32_t want;
    const char* line;  // the deciding log line; null when none is expected
};

const std::vector<Row>& rows() {
    static const std::vector<Row> all = {
        {"empty", QualityPolicy::automatic, -1, nullptr},
        {"empty", QualityPolicy::audio, -1, nullptr},
        {"typical", QualityPolicy::automatic, 2, "Auto: using default variant 2 [720p] (720p)"},
        {"typical", QualityPolicy::best, 2, "Auto: using default variant 2 [720p] (720p)"},
        {"typical", QualityPolicy::p1080, 4, "Height policy (1080p): selected variant 4 [1080p] (1080p, distance=0)"},
        {"typical", QualityPolicy::p720, 2, "Height policy (720p): selected variant 2 [720p] (720p, distance=0)"},
        {"typical", QualityPolicy::audio, 0, "Audio policy: selected variant 0 [a128]"},
        {"tie", QualityPolicy::p1080, 1, "Height policy (1080p): selected variant 1 [1440p] (1440p, distance=360)"},
        {"tie", QualityPolicy::p720, 0, "Height policy (720p): selected variant 0 [720p] (720p, distance=0)"},
        {"audio only", QualityPolicy::audio, 1, "Audio policy: selected variant 1 [a128]"},
        {"audio only", QualityPolicy::p1080, 1, "Auto (relaxed): selected variant 1 [a128]"},
        {"audio only", QualityPolicy::automatic, 1, "Auto (relaxed): selected variant 1 [a128]"},
        {"all dual input", QualityPolicy::automatic, -1, nullptr},
        {"all dual input", QualityPolicy::p720, -1, nullptr},
        {"bad default", QualityPolicy::automatic, 1, "Auto: selected variant 1 [720p] (720p)"},
        {"bad default", QualityPolicy::p1080, 1,
         "Height policy (1080p): selected variant 1 [720p] (720p, distance=360)"},
        {"default out of range", QualityPolicy::automatic, 0, "Auto: selected variant 0 [480p] (480p)"},
        {"default out of range", QualityPolicy::audio, 1, "Audio policy: selected variant 1 [a128]"},
        {"no heights", QualityPolicy::p720, 1, "Auto: selected variant 1 [src-b] (0p)"},
        {"no heights", QualityPolicy::audio, 1, "Auto: selected variant 1 [src-b] (0p)"},
        {"no heights", QualityPolicy::automatic, 1, "Auto: selected variant 1 [src-b] (0p)"},
    };
    return all;
}

TEST(VariantSelection, EachPolicyOverEachSet) {
    for (const Row& r : rows()) {
        const Set* set = nullptr;
        for (const Set& s : sets()) {
            if (std::string(s.name) == r.set) set = &s;
        }
        ASSERT_NE(set, nullptr) << r.set;
        SCOPED_TRACE(std::string(r.set) + " / " + quality_policy_name(r.policy));
        std::vector<std::pair<int32_t, std::string>> log;
        const int32_t got = select_variant(set->variants, set->default_variant, r.policy,
                                           [&](int32_t level, const char* text) { log.emplace_back(level, text); });
        EXPECT_EQ(got, r.want);
        if (set->variants.empty()) {
            EXPECT_TRUE(log.empty());
            continue;
        }
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front().second, "Selecting variant for policy=" + std::string(quality_policy_name(r.policy)) +
                                          " (" + std::to_string(set->variants.size()) + " candidates)");
        if (r.line != nullptr) {
            EXPECT_EQ(log.back(), std::make_pair(0, std::string(r.line)));
        } else if (got < 0) {
            // A fall-back says so as a warning; the final failure adds nothing more.
            for (const auto& [level, text] : log) EXPECT_NE(text.rfind("Auto", 0), 0u) << text;
        }
    }
}

TEST(VariantSelection, FallBacksAreWarnings) {
    std::vector<std::pair<int32_t, std::string>> log;
    auto keep = [&](int32_t level, const char* text) { log.emplace_back(level, text); };
    const std::vector<StreamVariant> videos = {video("360p", 360)};
    select_variant(videos, 0, QualityPolicy::audio, keep);
    EXPECT_EQ(log[1], std::make_pair(1, std::string("No audio-only variant available, falling back to auto")));
    log.clear();
    const std::vector<StreamVariant> sounds = {audio("a128")};
    select_variant(sounds, 0, QualityPolicy::p720, keep);
    EXPECT_EQ(log[1], std::make_pair(1, std::string("No height-bearing candidates for 720p, falling back to auto")));
}

TEST(VariantSelection, PlayableNeedsAnAddressAndAudio) {
    EXPECT_TRUE(is_playable(video("v", 720)));
    EXPECT_TRUE(is_playable(fallback_only("f", 720)));
    StreamVariant manifest = no_address("m", 720);
    manifest.manifest_url = "https://cdn.example/master.m3u8";
    EXPECT_TRUE(is_playable(manifest));
    EXPECT_FALSE(is_playable(no_address("n", 720)));
    EXPECT_FALSE(is_playable(video_only("d", 720)));
}

TEST(StreamAddress, TheLogKeepsNeitherQueryFragmentNorCredentials) {
    struct Case {
        const char* url;
        const char* logged;
    };
    const Case cases[] = {
        {"https://rr3.cdn.example/videoplayback?expire=1700000000&sig=ABCDEF&ip=1.2.3.4",
         "https://rr3.cdn.example/videoplayback"},
        {"https://cdn.example/live/index.m3u8#t=30", "https://cdn.example/live/index.m3u8"},
        {"https://cdn.example/a.m3u8?x=1#frag", "https://cdn.example/a.m3u8"},
        {"https://user:secret@cdn.example/a.mp4?token=1", "https://cdn.example/a.mp4"},
        {"https://user@cdn.example/", "https://cdn.example/"},
        {"https://cdn.example/path@with/at.mp4", "https://cdn.example/path@with/at.mp4"},
        {"/tmp/media/clip.mp4", "/tmp/media/clip.mp4"},
        {"", ""},
        {"?only=query", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(loggable_address(c.url), c.logged) << c.url;

    // Long addresses are cut at 80 bytes, never inside a character.
    const std::string long_path = "https://cdn.example/" + std::string(59, 'a') + "\xC3\xA9" + "/more?sig=1";
    const std::string logged = loggable_address(long_path);
    EXPECT_EQ(logged, "https://cdn.example/" + std::string(59, 'a'));
    EXPECT_EQ(loggable_address(long_path, 200), "https://cdn.example/" + std::string(59, 'a') + "\xC3\xA9/more");
}

TEST(PlaybackStateNames, AsTheLogWritesThem) {
    const char* names[] = {"idle",   "resolving",  "ready",   "opening", "playing",
                           "paused", "refreshing", "stopped", "error"};
    for (int i = 0; i < 9; ++i) EXPECT_STREQ(playback_state_name(static_cast<PlaybackState>(i)), names[i]);
    EXPECT_STREQ(playback_state_name(static_cast<PlaybackState>(9)), "unknown");
}

}  // namespace
}  // namespace kelvane::plugin::rivulo
