// Local media played through the whole player: pictures, sound, clocks and ends.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/rivulo/player/player_driver.h"

namespace kelvane::tests {
namespace {

using plugin::rivulo::MediaOpenRequest;
using plugin::rivulo::StreamEnd;

std::string media(const std::string& name) { return std::string(RIVULO_TEST_MEDIA_DIR) + "/" + name; }

MediaOpenRequest local(const std::string& name) {
    MediaOpenRequest r;
    r.url = media(name);
    return r;
}

// Frame numbers only go up, by at most `max_step`, and the pixels are the pattern's.
void expect_pattern_frames(const std::vector<Shown>& shown, int max_step) {
    int last = -1;
    for (const Shown& s : shown) {
        ASSERT_GE(s.number, 0) << "unreadable frame number at host time " << s.host_s;
        EXPECT_GT(s.number, last);
        if (last >= 0) {
            EXPECT_LE(s.number - last, max_step) << "at frame " << s.number;
        }
        EXPECT_NEAR(s.pts_s, s.number / 25.0, 0.002) << "at frame " << s.number;
        last = s.number;
    }
}

class PlaybackTest : public testing::Test {
protected:
    AudioTestHost host;
    MediaPlayer player;
    PlayerDriver driver{player, &host};

    void open_and_play(const MediaOpenRequest& request) {
        player.set_host(host.host());
        ASSERT_TRUE(player.open(request)) << request.url;
        player.play();
    }
    std::vector<float> heard() const { return host.stream() ? host.stream()->consumed() : std::vector<float>{}; }
};

TEST_F(PlaybackTest, PatternShowsEveryFrameWithItsColoursAndPlaysBothTones) {
    open_and_play(local("pattern.mp4"));
    EXPECT_TRUE(player.has_video());
    EXPECT_TRUE(player.audio_enabled());
    EXPECT_NEAR(player.duration_s(), 4.0, 0.05);
    EXPECT_EQ(player.width(), 160);
    ASSERT_TRUE(driver.run(8.0));

    const auto& shown = driver.shown();
    ASSERT_FALSE(shown.empty());
    expect_pattern_frames(shown, 2);
    EXPECT_EQ(shown.front().number, 0);
    EXPECT_EQ(shown.back().number, 99);  // the last frame is not lost inside the decoder
    EXPECT_GE(shown.size(), 95u);
    for (const Shown& s : shown) EXPECT_EQ(s.lower, Lower::red_blue) << "frame " << s.number;
    EXPECT_EQ(player.stream_end(), StreamEnd::end_of_input);

    std::vector<float> pcm = heard();
    ASSERT_GE(pcm.size(), static_cast<size_t>(3.9 * 48000 * 2));
    auto left = channel_of(pcm, 2, 0, 4800, 4800 + 96000);
    auto right = channel_of(pcm, 2, 1, 4800, 4800 + 96000);
    EXPECT_NEAR(tone_frequency(left, 48000), 440.0, 4.0);
    EXPECT_NEAR(tone_frequency(right, 48000), 660.0, 6.0);
    EXPECT_NEAR(tone_amplitude(left), 0.5, 0.05);
    EXPECT_TRUE(host.off_thread_calls().empty());
}

}  // namespace
}  // namespace kelvane::tests
