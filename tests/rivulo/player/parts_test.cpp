// The player's parts on their own: input options, program choice, the frame
// queue, the audio clock and the stream timeline.
#include <gtest/gtest.h>

#include <string>

#include "rivulo/player/audio_clock.h"
#include "rivulo/player/frame_queue.h"
#include "rivulo/player/input_options.h"
#include "rivulo/player/stream_choice.h"
#include "rivulo/player/stream_timeline.h"

namespace kelvane::plugin::rivulo {
namespace {

// Returns the first value stored under the key. A missing key returns a marker string, so that an
// absent option and an empty value look different in a failed expectation.
std::string option(const InputOptions& o, const std::string& key) {
    for (const auto& [k, v] : o.options) {
        if (k == key) return v;
    }
    return "<absent>";
}

// The scheme check ignores case, and a path that ends in .m3u8 counts as network input even
// without a scheme. The file and ftp schemes and lookalikes such as httpx do not count.
TEST(InputOptionsTest, NetworkTestIgnoresCaseAndFindsPlaylistsAnywhere) {
    struct Case {
        const char* url;
        bool network;
    } cases[] = {
        {"http://a/b.mp4", true}, {"HTTPS://A/B", true}, {"/media/x.M3U8", true}, {"/media/clip.mp4", false},
        {"file:///a.mp4", false}, {"ftp://a/b", false},  {"httpx://a", false},    {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_network_url(c.url), c.network) << c.url;
    EXPECT_TRUE(is_hls_input("http://a/x", "hls"));
    EXPECT_TRUE(is_hls_input("http://a/x", "applehttp"));
    EXPECT_FALSE(is_hls_input("http://a/x", "mov,mp4,m4a,3gp,3g2,mj2"));
    // A network address with no known demuxer name is still taken as HLS; a local path never is,
    // whatever the demuxer.
    EXPECT_TRUE(is_hls_input("http://a/x", nullptr));
    EXPECT_FALSE(is_hls_input("/local/x.mp4", "hls"));
}

TEST(InputOptionsTest, NetworkInputsGetTheNetworkSetWithAWhitelistAndTheRealProbeOption) {
    MediaOpenRequest r;
    r.url = "https://cdn.example/master.m3u8";
    InputOptions o = input_options_for(r);
    EXPECT_TRUE(o.network);
    std::vector<std::string> keys;
    for (const auto& opt : o.options) keys.push_back(opt.key);
    // The whole key list is compared, so both the order and the count of eleven options are fixed
    // by this expectation.
    EXPECT_EQ(keys, (std::vector<std::string>{"reconnect", "reconnect_streamed", "reconnect_on_network_error",
                                              "reconnect_on_http_error", "reconnect_delay_max", "rw_timeout",
                                              "http_persistent", "fflags", "analyzeduration", "probesize",
                                              "protocol_whitelist"}));
    // FFmpeg reads rw_timeout and analyzeduration in microseconds: 15000000 is a 15 s read
    // time-out and 3000000 is 3 s of analysis. Only the analyzeduration spelling is set.
    EXPECT_EQ(option(o, "rw_timeout"), "15000000");
    EXPECT_EQ(option(o, "analyzeduration"), "3000000");
    // File is not on the network whitelist, so an HTTP playlist cannot pull in local segments.
    EXPECT_EQ(option(o, "protocol_whitelist"), "http,https,tls,tcp,crypto");
    EXPECT_EQ(option(o, "max_analyze_duration"), "<absent>");
}

TEST(InputOptionsTest, LocalFilesGetOnlyTheRequestsHttpData) {
    MediaOpenRequest r;
    r.url = "/media/clip.mp4";
    r.user_agent = "ua";
    r.cookies = "a=b";
    InputOptions o = input_options_for(r);
    EXPECT_FALSE(o.network);
    // A local file gets only the request's HTTP fields that are non-empty, which here are two.
    ASSERT_EQ(o.options.size(), 2u);
    EXPECT_EQ(option(o, "user_agent"), "ua");
    EXPECT_EQ(option(o, "cookies"), "a=b");
    r.is_live = true;  // a live request gets the network set, limited to local protocols
    // A live request on a local path still gets the network set, but its whitelist holds only
    // local protocols.
    EXPECT_EQ(option(input_options_for(r), "protocol_whitelist"), "file,crypto");
}

TEST(InputOptionsTest, HeaderNamesAndValuesLoseTheirLineBreaks) {
    MediaOpenRequest r;
    r.url = "http://a/b";
    r.referer = "http://a/\r\nX-Evil: 1";
    r.headers = {{"X-A", "1\r\nX-Evil: 2"}, {"X-\nB", "2"}, {"", "dropped"}, {"\r\n", "dropped too"}};
    InputOptions o = input_options_for(r);
    EXPECT_EQ(option(o, "referer"), "http://a/X-Evil: 1");
    // Headers are joined with CRLF after each one. A name that becomes empty once its line breaks
    // are removed, such as "\r\n", is dropped together with its value.
    EXPECT_EQ(option(o, "headers"), "X-A: 1X-Evil: 2\r\nX-B: 2\r\n");
    // An empty user agent is left out rather than sent empty.
    EXPECT_EQ(option(o, "user_agent"), "<absent>");
    EXPECT_EQ(without_line_breaks("a\rb\nc\r\n"), "abc");
    // Cookies are FFmpeg's list of one cookie a line: the lines stay.
    r.cookies = "a=1; path=/; domain=h\r\nb=2; path=/; domain=h\n";
    // In cookies only the carriage returns go; the newlines that separate cookies stay.
    EXPECT_EQ(option(input_options_for(r), "cookies"), "a=1; path=/; domain=h\nb=2; path=/; domain=h\n");
}

// Wished rates are in kbit/s and the candidates' rates in bit/s, so a wish of 5000 matches
// 5000000. A height of 700 alone picks 720. A rate of 900 alone picks 800000. With no wish at all,
// the highest rate wins. When sizes are unknown the rate decides: 2400 picks 2500000 and 6000
// picks the highest. A size wish with no rate over unknown sizes is expected to give index 0.
TEST(ProgramChoiceTest, SizeFirstThenBitRateAndTheHighestRateWithoutAWish) {
    std::vector<ProgramCandidate> known = {{640, 360, 800000}, {1280, 720, 2500000}, {1920, 1080, 5000000}};
    std::vector<ProgramCandidate> rates_only = {{0, 0, 800000}, {0, 0, 2500000}, {0, 0, 5000000}};
    struct Case {
        const std::vector<ProgramCandidate>* programs;
        int32_t width, height, tbr;
        int expected;
    } cases[] = {
        {&known, 1280, 720, 0, 1},      {&known, 1920, 1080, 5000, 2}, {&known, 0, 700, 0, 1},
        {&known, 0, 0, 900, 0},         {&known, 0, 0, 0, 2},          {&rates_only, 1280, 720, 2400, 1},
        {&rates_only, 1280, 720, 0, 0}, {&rates_only, 0, 0, 6000, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(best_matching_program(*c.programs, c.width, c.height, c.tbr), c.expected)
            << c.width << "x" << c.height << " " << c.tbr << " kbit/s";
    }
    // An empty list gives -1, meaning no program.
    EXPECT_EQ(best_matching_program({}, 1, 1, 1), -1);
    // Same size twice: the bit rate decides.
    EXPECT_EQ(best_matching_program({{1280, 720, 1000000}, {1280, 720, 3000000}}, 1280, 720, 2900), 1);
}

// Pixels are filled with ones and the height is bytes / 8 at width 2, so the default 16 bytes make
// a 2×2 frame.
VideoFrame frame_at(double pts, size_t bytes = 16) {
    VideoFrame f;
    f.pixels.assign(bytes, 1);
    f.pts_s = pts;
    f.width = 2;
    f.height = static_cast<int32_t>(bytes / 8);
    return f;
}

// Limits are given as count, bytes and span, and the queue is full once any one of them is
// reached. For example, 4 × 16 bytes reaches 64 bytes, and 26 frames at 0.04 s span 0 to 1.0 s.
TEST(FrameQueueTest, FullByCountBytesOrSpan) {
    struct Case {
        FrameQueueLimits limits;
        int frames;
        double step_s;
        size_t bytes;
        bool full;
    } cases[] = {
        {{3, 1000, 10.0}, 2, 0.04, 16, false},   {{3, 1000, 10.0}, 3, 0.04, 16, true},
        {{100, 64, 10.0}, 3, 0.04, 16, false},   {{100, 64, 10.0}, 4, 0.04, 16, true},
        {{100, 1000, 1.0}, 25, 0.04, 16, false}, {{100, 1000, 1.0}, 26, 0.04, 16, true},
    };
    for (const Case& c : cases) {
        FrameQueue q;
        q.set_limits(c.limits);
        for (int i = 0; i < c.frames; ++i) q.push(frame_at(i * c.step_s, c.bytes));
        EXPECT_EQ(q.full(), c.full) << c.frames << " frames";
    }
    // At 1080p the byte budget, not the count, bounds the live queue.
    FrameQueueLimits hls = hls_queue_limits();
    // At four bytes a pixel, the HLS byte budget holds at most 25 frames of 1080p, and no more
    // than 3 s of them.
    EXPECT_LE(hls.max_bytes / (1920 * 1080 * 4), 25u);
    EXPECT_LE(hls.max_span_s, 3.0);
}

TEST(FrameQueueTest, PushingPastTheLimitsDropsTheOldestAtTheHardBound) {
    FrameQueue q;
    q.set_limits({4, 1 << 20, 100.0});
    for (int i = 0; i < 12; ++i) q.push(frame_at(i * 0.04));
    // With a count limit of 4, twelve pushes leave 8 frames and drop the 4 oldest, so pushing goes
    // on past full up to twice the count.
    EXPECT_EQ(q.size(), 8u);
    EXPECT_EQ(q.overflow_drops(), 4u);
    // Arguments are clock, early margin and late limit. A late limit of 1000 keeps everything
    // eligible, so the newest frame, 11 × 0.04, comes out.
    auto due = q.take_due(100.0, 0.0, 1000.0);
    ASSERT_TRUE(due);
    EXPECT_DOUBLE_EQ(due->frame.pts_s, 11 * 0.04);
}

TEST(FrameQueueTest, TakesTheNewestDueFrameAndNothingTooLate) {
    FrameQueue q;
    q.set_limits({100, 1 << 20, 100.0});
    for (int i = 0; i < 10; ++i) q.push(frame_at(i * 0.1));
    // Clock at 0.35: frames 0..3 are due, 3 is the newest.
    auto due = q.take_due(0.35, 0.0, 0.1);
    ASSERT_TRUE(due);
    EXPECT_DOUBLE_EQ(due->frame.pts_s, 0.3);
    EXPECT_EQ(due->dropped, 3u);
    EXPECT_EQ(q.size(), 6u);
    EXPECT_FALSE(q.take_due(0.35, 0.0, 0.1));  // 0.4 is not due yet
    // The next frame, at 0.4, is 0.05 ahead, which is within the 0.06 early margin.
    EXPECT_TRUE(q.take_due(0.35, 0.06, 0.1));  // unless within the early margin
    // After a stall everything due is more than 0.1 s late: dropped, not shown.
    q.clear();
    for (double pts : {1.0, 1.1, 2.0}) q.push(frame_at(pts));
    // At 1.5 the frames at 1.0 and 1.1 are 0.5 s and 0.4 s late, both past 0.1, so both are
    // discarded and only the frame at 2.0 is kept.
    EXPECT_FALSE(q.take_due(1.5, 0.0, 0.1));
    EXPECT_EQ(q.size(), 1u);
    auto next = q.take_due(2.05, 0.0, 0.1);
    ASSERT_TRUE(next);
    EXPECT_DOUBLE_EQ(next->frame.pts_s, 2.0);
}

TEST(FrameQueueTest, SpentBuffersComeBackForFramesOfTheSameSize) {
    FrameQueue q;
    q.recycle(std::vector<uint8_t>(64, 7));
    // A spare buffer comes back only for the exact size it had, and only once.
    EXPECT_TRUE(q.spare_buffer(32).empty());
    EXPECT_EQ(q.spare_buffer(64).size(), 64u);
    EXPECT_TRUE(q.spare_buffer(64).empty());
}

TEST(AudioClockTest, PositionsReadThroughTheAudiosOwnTimes) {
    AudioClock clock;
    // The clock is set to 48000 Hz with 2 channels; before any block it has no media time to give.
    clock.reset(48000, 2);
    EXPECT_FALSE(clock.media_time(0.0));
    // Audio starting 3 s into the media.
    clock.begin_block(3.0, 48000);
    // 96000 floats are 48000 stereo frames, which is 1 s: played time 0.5 maps to 3.5.
    clock.add_written_floats(96000);
    EXPECT_DOUBLE_EQ(*clock.media_time(0.0), 3.0);
    EXPECT_DOUBLE_EQ(*clock.media_time(0.5), 3.5);
    EXPECT_DOUBLE_EQ(clock.written_s(), 1.0);
    // Continuous audio keeps the run; a small earlier time is absorbed.
    clock.begin_block(4.0, 4800);
    clock.begin_block(4.08, 4800);
    EXPECT_EQ(clock.runs(), 1);
    // A gap starts a new run at the new time.
    clock.begin_block(10.0, 48000);
    EXPECT_EQ(clock.runs(), 2);
    EXPECT_DOUBLE_EQ(*clock.media_time(1.1), 4.1);
    EXPECT_DOUBLE_EQ(*clock.media_time(1.2), 10.0);
    EXPECT_DOUBLE_EQ(*clock.media_time(1.7), 10.5);
    EXPECT_DOUBLE_EQ(*clock.end_time(), 11.0);
}

TEST(StreamTimelineTest, JumpsAreSmoothedOverAndOrdinaryTimesKept) {
    // Without leaps expected, a step forward is kept, but a step back to 5.0 goes on from the last
    // time plus one frame, 30.04. Later times keep the same offset of 25.04.
    StreamTimeline plain(false);
    EXPECT_DOUBLE_EQ(plain.map(0.0, 0.04), 0.0);
    EXPECT_DOUBLE_EQ(plain.map(0.04, 0.04), 0.04);
    EXPECT_DOUBLE_EQ(plain.map(30.0, 0.04), 30.0);  // a leap ahead is kept where leaps are normal
    EXPECT_DOUBLE_EQ(plain.map(5.0, 0.04), 30.04);  // a fall back is always a jump
    EXPECT_DOUBLE_EQ(plain.map(5.04, 0.04), 30.08);
    EXPECT_EQ(plain.jumps(), 1);

    // Here the step to 1000.0 counts as a jump and is placed one frame after -0.98. The later gap
    // of 4.98 s is kept as it stands, so only one jump is counted.
    StreamTimeline leaping(true);
    leaping.map(-1.0, 0.02);  // may start before 0
    EXPECT_NEAR(leaping.map(-0.98, 0.02), -0.98, 1e-9);
    EXPECT_NEAR(leaping.map(1000.0, 0.02), -0.96, 1e-9);
    EXPECT_NEAR(leaping.map(1000.02, 0.02), -0.94, 1e-9);
    EXPECT_NEAR(leaping.map(1005.0, 0.02), 4.04, 1e-9);  // 5 s gaps are kept
    EXPECT_EQ(leaping.jumps(), 1);
}

}  // namespace
}  // namespace kelvane::plugin::rivulo
