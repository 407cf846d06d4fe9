// Media over HTTP and HLS from a local server, with the faults real servers show.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "rivulo/player/ffmpeg_log_route.h"
#include "rivulo/player/input_open.h"
#include "tests/rivulo/player/player_fixture.h"
#include "tests/rivulo/support/media_server.h"
#include "tests/support/held_ports.h"
#include "tests/support/stderr_capture.h"

namespace kelvane::tests {
namespace {

size_t file_size(const std::string& name) {
    return static_cast<size_t>(std::filesystem::file_size(media_path(name)));
}

class NetworkTest : public PlayerTest {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }
    void TearDown() override {
        PlayerTest::TearDown();
        server.stop();
    }

    MediaOpenRequest at(const std::string& path) {
        MediaOpenRequest r;
        r.url = server.url(path);
        return r;
    }
    // Segments of one variant of the master playlist that were fetched.
    size_t fetched(const std::string& prefix) const { return server.count_requests("hls_master/" + prefix); }

    MediaServer server{RIVULO_TEST_MEDIA_DIR};
};

TEST_F(NetworkTest, AFileOverHttpPlaysToItsEnd) {
    open_and_play(at("pattern.mp4"));
    EXPECT_FALSE(player->hls_mode());
    ASSERT_TRUE(run(8.0));
    EXPECT_EQ(player->stream_end(), StreamEnd::end_of_input);
    EXPECT_EQ(shown.back().number, 99);
}

// A server that is not there and one that has nothing at the address fail
// the open differently, each with FFmpeg's words for it.
TEST_F(NetworkTest, AnUnreachableServerAndAMissingFileFailTheOpenForTheirOwnReasons) {
    using plugin::rivulo::MediaOpenFailure;
    const test_support::RefusedTcpPort closed;
    ASSERT_NE(closed.port(), 0);
    MediaOpenRequest refused;
    refused.url = "http://127.0.0.1:" + std::to_string(closed.port()) + "/clip.mp4";
    EXPECT_FALSE(open(refused));
    EXPECT_EQ(player->open_error().kind, MediaOpenFailure::unreachable);
    EXPECT_EQ(player->open_error().detail, "Connection refused");

    EXPECT_FALSE(open(at("nothing_here.mp4")));
    EXPECT_EQ(player->open_error().kind, MediaOpenFailure::server_refused);
    EXPECT_EQ(player->open_error().detail, "Server returned 404 Not Found");
}

// While routed, FFmpeg's own complaints reach the log as whole lines naming
// who wrote them, never standard error; FFmpeg's chatter below a warning goes
// nowhere; once the route goes, nothing more reaches the log it held.
TEST_F(NetworkTest, FfmpegsOwnLinesGoToTheLogWhileRouted) {
    struct Seen {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    auto seen = std::make_shared<Seen>();
    const Logger log([seen](LogLevel level, const std::string& line) {
        const std::lock_guard<std::mutex> lock(seen->mutex);
        seen->lines.push_back((level == LogLevel::error ? "E " : level == LogLevel::warn ? "W " : "I ") + line);
    });
    const test_support::RefusedTcpPort closed;
    ASSERT_NE(closed.port(), 0);
    MediaOpenRequest refused;
    refused.url = "http://127.0.0.1:" + std::to_string(closed.port()) + "/clip.mp4";
    const std::string complaint = "E [ffmpeg] tcp: Connection to tcp://127.0.0.1:" + std::to_string(closed.port()) +
                                  " failed: Connection refused";
    {
        const plugin::rivulo::FfmpegLogRoute route(log);
        test_support::StderrCapture err;
        EXPECT_FALSE(open(refused));
        av_log(nullptr, AV_LOG_INFO, "below a warning\n");
        av_log(nullptr, AV_LOG_WARNING, "in two ");
        av_log(nullptr, AV_LOG_WARNING, "pieces\n");
        EXPECT_EQ(err.text().find("Connection refused"), std::string::npos) << err.text();
    }
    const std::lock_guard<std::mutex> lock(seen->mutex);
    EXPECT_NE(std::find(seen->lines.begin(), seen->lines.end(), complaint), seen->lines.end());
    EXPECT_NE(std::find(seen->lines.begin(), seen->lines.end(), "W [ffmpeg] in two pieces"), seen->lines.end());
    for (const std::string& line : seen->lines) {
        EXPECT_EQ(line.find("below a warning"), std::string::npos);
        EXPECT_EQ(line.find("@ 0x"), std::string::npos) << line;
    }
    const size_t routed = seen->lines.size();
    av_log(nullptr, AV_LOG_ERROR, "after the route\n");  // to FFmpeg's own standard error again
    EXPECT_EQ(seen->lines.size(), routed);
}

TEST_F(NetworkTest, ABodyCutOffAndThenRefusedIsAReadErrorNotAnEnd) {
    // An expired signed address: the connection breaks off and every retry gets 403.
    // (A stream read straight through: an MP4 would wait out the retries at every sample it seeks to.)
    server.forbid_after("format_change.ts", file_size("format_change.ts") / 2);
    open_and_play(at("format_change.ts"));
    ASSERT_TRUE(run(20.0));
    EXPECT_EQ(player->stream_end(), StreamEnd::read_error);
    EXPECT_FALSE(player->read_error().empty());
    // What arrived before the break was still shown; the rest never came.
    EXPECT_GE(shown.size(), 20u);
    EXPECT_LT(shown.back().pts_s, 2.5);
}

TEST_F(NetworkTest, StopCutsAStalledReadShort) {
    server.stall_after("pattern.mp4", file_size("pattern.mp4") / 3);
    open_and_play(at("pattern.mp4"));
    for (int i = 0; i < 1000 && server.stalled_now() == 0; ++i) step(1.0 / 60);
    ASSERT_EQ(server.stalled_now(), 1u);
    ASSERT_TRUE(player->decoding());
    {
        // The stalled body trickles on, so no read time-out ends the read:
        // a stop that did not cut it short would never return.
        Watchdog watchdog(std::chrono::seconds(120), "stop during a stalled read");
        player->stop();
    }
    server.release_stalls();
}

// A server that takes the connection and never answers holds only the
// open's worker, and only until the open's limit: then the open fails as
// one that got no answer.
TEST_F(NetworkTest, AnOpenFromAServerThatNeverAnswersGivesUpAtItsLimit) {
    using plugin::rivulo::InputOpenSettings;
    using plugin::rivulo::MediaOpenFailure;
    const test_support::SilentTcpPort silent;
    ASSERT_NE(silent.port(), 0);
    InputOpenSettings settings;
    settings.request.url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/clip.mp4";
    settings.limit = std::chrono::milliseconds(300);
    const std::atomic<bool> not_cancelled{false};
    const plugin::rivulo::OpenedInput opened = plugin::rivulo::open_input(settings, not_cancelled);
    EXPECT_EQ(opened.input, nullptr);
    EXPECT_EQ(opened.error.kind, MediaOpenFailure::no_answer);
}

// Stopping while a stream opens gives the open up at once: nothing of it is
// taken in afterwards, and its worker ends by itself without the player
// waiting for it. A player destroyed meanwhile ends it too.
TEST_F(NetworkTest, AStopWhileAStreamOpensGivesTheOpenUp) {
    using plugin::rivulo::OpenProgress;
    const test_support::SilentTcpPort silent;
    ASSERT_NE(silent.port(), 0);
    MediaOpenRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/clip.mp4";
    player->set_host(player_host());
    player->begin_open(request);
    EXPECT_TRUE(player->opening());
    EXPECT_EQ(player->poll_open(), OpenProgress::opening);
    player->stop();
    EXPECT_FALSE(player->opening());
    EXPECT_EQ(player->poll_open(), OpenProgress::none);
    EXPECT_TRUE(test_support::wait_until([&] {
        (void)player->poll_open();
        return !player->opens_ending();
    })) << "the cancelled open's worker did not end";
    EXPECT_FALSE(player->is_open());
    EXPECT_EQ(player->poll_open(), OpenProgress::none);

    // A new open after the stop is the one taken in.
    open_and_play(at("pattern.mp4"));
    EXPECT_TRUE(player->is_open());

    // Destroyed while a stream opens: its worker is told to give up and ended.
    player->begin_open(request);
    player.reset();
}

TEST_F(NetworkTest, ARecordedHlsPlaylistEndsAtItsEnd) {
    open_and_play(at("hls_vod/index.m3u8"));
    EXPECT_TRUE(player->hls_mode());
    EXPECT_FALSE(player->live());
    ASSERT_TRUE(run(10.0)) << "a finished playlist is played to its end, not retried for ever";
    EXPECT_EQ(player->stream_end(), StreamEnd::end_of_input);
    EXPECT_GE(shown.back().number, 72);
    for (const Shown& s : shown) EXPECT_EQ(s.lower, Lower::red_blue);
}

struct VariantCase {
    int32_t width, height, tbr;
    const char* chosen;
    const char* other;
};

std::string variant_name(const testing::TestParamInfo<VariantCase>& p) {
    return p.param.chosen;
}

class MasterPlaylistTest : public NetworkTest, public testing::WithParamInterface<VariantCase> {};

TEST_P(MasterPlaylistTest, PlaysTheChosenVariantAndFetchesNoOther) {
    const VariantCase& c = GetParam();
    MediaOpenRequest r = at("hls_master/master.m3u8");
    r.width = c.width;
    r.height = c.height;
    r.tbr = c.tbr;
    open_and_play(r);
    // Opening probes the first segments of every variant; nothing of the other is fetched after that.
    size_t other_at_open = fetched(std::string(c.other) + "_");
    ASSERT_TRUE(run(10.0));
    ASSERT_FALSE(shown.empty());
    for (const Shown& s : shown) {
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
    }
    EXPECT_EQ(fetched(std::string(c.chosen) + "_"), 3u);
    EXPECT_EQ(fetched(std::string(c.other) + "_"), other_at_open);
    EXPECT_LT(other_at_open, 3u);
}

INSTANTIATE_TEST_SUITE_P(Variants, MasterPlaylistTest,
                         testing::Values(VariantCase{160, 120, 360, "v0", "v1"},
                                         VariantCase{320, 240, 1020, "v1", "v0"}),
                         variant_name);

TEST_F(NetworkTest, HeaderValuesCannotAddHeadersOfTheirOwn) {
    MediaOpenRequest r = at("pattern.mp4");
    r.user_agent = "agent/1.0\r\nX-Injected: 1";
    r.referer = "http://example.invalid/\nX-Injected-Too: 1";
    r.headers = {{"X-Token", "abc\r\nX-Smuggled: 2"}, {"", "ignored"}};
    player->set_host(player_host());
    ASSERT_TRUE(open(r));
    auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    const auto& h = requests.front().headers;
    EXPECT_EQ(h.count("X-Injected"), 0u);
    EXPECT_EQ(h.count("X-Injected-Too"), 0u);
    EXPECT_EQ(h.count("X-Smuggled"), 0u);
    ASSERT_EQ(h.count("User-Agent"), 1u);
    EXPECT_EQ(h.find("User-Agent")->second, "agent/1.0X-Injected: 1");
    ASSERT_EQ(h.count("X-Token"), 1u);
    EXPECT_EQ(h.find("X-Token")->second, "abcX-Smuggled: 2");
}

TEST_F(NetworkTest, APlaylistFromTheWebCannotReadLocalFiles) {
    // FFmpeg's HLS reader follows file: segments from an http playlist; only
    // the protocol whitelist keeps a web page from reading local files. The
    // same playlist with the same segment served over HTTP plays, so the
    // refusal is of the local file alone.
    auto playlist = [](const std::string& segment) {
        return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:1.0,\n" +
               segment + "\n#EXT-X-ENDLIST\n";
    };
    server.add_text("evil.m3u8", playlist(std::string("file://") + RIVULO_TEST_MEDIA_DIR + "/hls_vod/seg0.ts"));
    server.add_text("fair.m3u8", playlist(server.url("hls_vod/seg0.ts")));
    player->set_host(player_host());

    EXPECT_FALSE(open(at("evil.m3u8"))) << "a playlist whose only segment is a local file opened";
    EXPECT_GE(server.count_requests("evil.m3u8"), 1u) << "the playlist was not served";

    open_and_play(at("fair.m3u8"));
    ASSERT_TRUE(run(5.0));
    EXPECT_EQ(player->stream_end(), StreamEnd::end_of_input);
    EXPECT_FALSE(shown.empty());
    EXPECT_GE(server.count_requests("hls_vod/seg0.ts"), 1u);
}

TEST_F(NetworkTest, ALivePlaylistPlaysOnThroughADiscontinuity) {
    std::vector<LiveSegment> segments;
    for (int i = 0; i < 3; ++i) segments.push_back({"a" + std::to_string(i) + ".ts", 1.0, false});
    for (int i = 0; i < 6; ++i) segments.push_back({"b" + std::to_string(i) + ".ts", 1.0, i == 0});
    server.add_live("live/index.m3u8", segments, 3);
    MediaOpenRequest r = at("live/index.m3u8");
    r.is_live = true;
    open_and_play(r);
    EXPECT_TRUE(player->hls_mode());
    EXPECT_TRUE(player->live());

    size_t green = 0, red_blue = 0;
    double first_green_position = -1;
    uint64_t seen = 0;
    auto last = std::chrono::steady_clock::now();
    auto deadline = last + std::chrono::seconds(25);
    // Live plays on the real clock: the playlist only grows as time passes.
    while (std::chrono::steady_clock::now() < deadline && green < 25) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        auto now = std::chrono::steady_clock::now();
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        host().frames().run(dt);
        player->update(dt);
        if (player->presented_frames() == seen) continue;
        seen = player->presented_frames();
        Lower lower = lower_part(player->current_frame());
        if (lower == Lower::green) {
            if (green++ == 0) first_green_position = player->position();
        } else if (lower == Lower::red_blue) {
            EXPECT_EQ(green, 0u) << "the first part again after the discontinuity";
            ++red_blue;
        }
    }
    EXPECT_GE(red_blue, 10u);
    ASSERT_GE(green, 25u) << "playback froze at the discontinuity";
    // The clock runs on across the jump of 1000 s in the stream's own times.
    EXPECT_LT(first_green_position, 10.0);
    EXPECT_GE(player->stats().timeline_jumps, 1);
    EXPECT_EQ(player->play_state(), PlayState::playing);
}

}  // namespace
}  // namespace kelvane::tests
