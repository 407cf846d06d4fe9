// Local media played through the whole player: pictures, sound, clocks and ends.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/rivulo/player/player_fixture.h"

namespace kelvane::tests {
namespace {

using plugin::rivulo::MediaOpenRequest;
using plugin::rivulo::StreamEnd;

// Media paths are the build's test media folder joined with the file name.
std::string media(const std::string& name) {
    return std::string(RIVULO_TEST_MEDIA_DIR) + "/" + name;
}

MediaOpenRequest local(const std::string& name) {
    MediaOpenRequest r;
    r.url = media(name);
    return r;
}

// Frame numbers only go up, by at most `max_step`, and the pixels are the pattern's.
void expect_pattern_frames(const std::vector<Shown>& shown, int max_step) {
    // Starting from -1 lets any readable first number pass. A number of -1 marks a frame that
    // could not be read, and the assert stops there. The pattern runs at 25 frames a second, so
    // frame n must carry pts n / 25 within 2 ms.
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

// The shared player fixture supplies the host, the stepping and the records of what was shown and
// heard.
class PlaybackTest : public PlayerTest {};

// Four seconds at 25 fps are frames 0 to 99. A maximum step of 2 allows single skipped frames, and
// at least 95 frames must be shown.
TEST_F(PlaybackTest, PatternShowsEveryFrameWithItsColoursAndPlaysBothTones) {
    open_and_play(local("pattern.mp4"));
    EXPECT_TRUE(player->has_video());
    EXPECT_TRUE(player->audio_enabled());
    EXPECT_NEAR(player->duration_s(), 4.0, 0.05);
    EXPECT_EQ(player->width(), 160);
    ASSERT_TRUE(run(8.0));

    ASSERT_FALSE(shown.empty());
    expect_pattern_frames(shown, 2);
    EXPECT_EQ(shown.front().number, 0);
    EXPECT_EQ(shown.back().number, 99);  // the last frame is not lost inside the decoder
    EXPECT_GE(shown.size(), 95u);
    for (const Shown& s : shown) EXPECT_EQ(s.lower, Lower::red_blue) << "frame " << s.number;
    EXPECT_EQ(player->stream_end(), StreamEnd::end_of_input);

    std::vector<float> pcm = heard();
    // The PCM is interleaved stereo at 48 kHz, so 3.9 s is 3.9 × 48000 × 2 floats.
    ASSERT_GE(pcm.size(), static_cast<size_t>(3.9 * 48000 * 2));
    // The tone is measured from frame 4800 (0.1 s) over the next 2 s, leaving out the start.
    auto left = channel_of(pcm, 2, 0, 4800, 4800 + 96000);
    auto right = channel_of(pcm, 2, 1, 4800, 4800 + 96000);
    EXPECT_NEAR(tone_frequency(left, 48000), 440.0, 4.0);
    EXPECT_NEAR(tone_frequency(right, 48000), 660.0, 6.0);
    EXPECT_NEAR(tone_amplitude(left), 0.5, 0.05);
    EXPECT_TRUE(host().faults().all().empty());
}

// With no video, the clip's end is reported only once the host has played its 2 s of audio, so the
// position reads about 2.0.
TEST_F(PlaybackTest, AudioAlonePlaysOnTheAudioClockToItsEnd) {
    open_and_play(local("tone.m4a"));
    EXPECT_FALSE(player->has_video());
    EXPECT_TRUE(player->audio_enabled());
    ASSERT_TRUE(run(6.0));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(player->stream_end(), StreamEnd::end_of_input);
    // The end comes once the host has played what it was given, not when decoding stops.
    EXPECT_NEAR(player->position(), 2.0, 0.1);
    EXPECT_NEAR(stream()->position_s(), 2.0, 0.1);
    // Nothing more comes for it: the host's list does not show it playing on.
    EXPECT_EQ(stream()->state(), devhost::AudioStreamState::paused);
    std::vector<float> pcm = heard();
    auto left = channel_of(pcm, 2, 0, 4800, 4800 + 48000);
    auto right = channel_of(pcm, 2, 1, 4800, 4800 + 48000);
    EXPECT_NEAR(tone_frequency(left, 48000), 1000.0, 10.0);
    EXPECT_NEAR(tone_frequency(right, 48000), 1000.0, 10.0);
    EXPECT_GT(tone_amplitude(left), 0.2);
}

// Audio-only input needs somewhere to play: it fails both with no host and with a host that has no
// audio_stream_create entry.
TEST_F(PlaybackTest, AudioAloneWithNowhereToPlayItFailsToOpen) {
    EXPECT_FALSE(open(local("tone.m4a")));  // no host set
    EXPECT_FALSE(player->is_open());
    player->set_host(player_host([](KelvaneHostTable& t) { t.audio_stream_create = nullptr; }));
    EXPECT_FALSE(open(local("tone.m4a")));
}

// Without audio, frames are shown at their own pts within 30 ms of host time. Fifty frames, 0 to
// 49, make 2 s, and no host stream is created.
TEST_F(PlaybackTest, VideoAlonePlaysOnTheOwnClock) {
    open_and_play(local("video_only.mp4"));
    EXPECT_FALSE(player->audio_enabled());
    ASSERT_TRUE(run(5.0));
    expect_pattern_frames(shown, 2);
    EXPECT_EQ(shown.back().number, 49);
    for (const Shown& s : shown) EXPECT_NEAR(s.host_s, s.pts_s, 0.03) << "frame " << s.number;
    EXPECT_EQ(streams().streams_of().size(), 0u);
}

// The host table lacks the position entry, so video falls back to the player's own clock while
// audio is still written and consumed, more than 3 s of it.
TEST_F(PlaybackTest, WithoutAPositionEntryTheOwnClockKeepsTheVideoGoing) {
    player_host([](KelvaneHostTable& t) { t.audio_stream_get_position = nullptr; });
    open_and_play(local("pattern.mp4"));
    EXPECT_TRUE(player->audio_enabled());
    ASSERT_TRUE(run(8.0));
    expect_pattern_frames(shown, 2);
    EXPECT_EQ(shown.back().number, 99);
    EXPECT_GT(stream()->consumed_frames(), 3u * 48000);
}

// Jumps of up to 10 frames are allowed here. Frames 0 to 124 span 5 s at 25 fps, so each half
// second should show about 12 frames, of which at least 8 are required.
TEST_F(PlaybackTest, AudioStartingThreeSecondsLateStillPlays) {
    open_and_play(local("late_audio.mkv"));
    ASSERT_TRUE(player->audio_enabled());
    ASSERT_TRUE(run(10.0));
    expect_pattern_frames(shown, 10);
    EXPECT_EQ(shown.back().number, 124);
    // No freeze: every half second of host time shows new pictures, and they
    // keep to the host's time.
    for (double t = 0.5; t < 5.0; t += 0.5) {
        size_t in_window = 0;
        for (const Shown& s : shown) in_window += s.host_s > t - 0.5 && s.host_s <= t ? 1u : 0u;
        EXPECT_GE(in_window, 8u) << "half second ending at " << t;
    }
    for (const Shown& s : shown) EXPECT_NEAR(s.host_s, s.pts_s, 0.35) << "frame " << s.number;
    // The sound comes out once its time has come.
    std::vector<float> pcm = heard();
    // The onset is the first float louder than 0.05. Halving it gives a stereo frame index, and
    // the next 2400 frames (50 ms) are skipped before measuring 1 s of tone.
    size_t onset = 0;
    while (onset < pcm.size() && std::fabs(pcm[onset]) < 0.05f) ++onset;
    ASSERT_LT(onset, pcm.size());
    auto left = channel_of(pcm, 2, 0, onset / 2 + 2400, onset / 2 + 2400 + 48000);
    EXPECT_NEAR(tone_frequency(left, 48000), 440.0, 4.0);
    EXPECT_GE(pcm.size() - onset, static_cast<size_t>(1.8 * 48000 * 2));
}

// The picture changes from 160×120 to 320×240, and the audio from 440 Hz stereo to 880 Hz mono. At
// least two converters of each kind prove that each change rebuilt one.
TEST_F(PlaybackTest, PictureSizeAndSampleRateChangingMidStreamAreConverted) {
    open_and_play(local("format_change.ts"));
    ASSERT_TRUE(run(8.0));
    size_t small = 0, large = 0;
    for (const Shown& s : shown) {
        ASSERT_GE(s.number, 0);
        if (s.width == 160 && s.height == 120) {
            EXPECT_EQ(s.lower, Lower::red_blue) << "frame " << s.number;
            EXPECT_EQ(large, 0u) << "a small picture after the change";
            ++small;
        } else {
            EXPECT_EQ(s.width, 320);
            EXPECT_EQ(s.height, 240);
            EXPECT_EQ(s.lower, Lower::green) << "frame " << s.number;
            ++large;
        }
    }
    EXPECT_GE(small, 30u);
    EXPECT_GE(large, 30u);
    EXPECT_GE(player->stats().video_converters, 2);
    EXPECT_GE(player->stats().audio_converters, 2);
    // 440 Hz stereo before the change, 880 Hz mono (on both sides) after it.
    std::vector<float> pcm = heard();
    size_t frames = pcm.size() / 2;
    ASSERT_GT(frames, 48000u * 2);
    // The first window covers frames 9600 to 48000 (0.2 s to 1 s). The last covers the final
    // second less 0.2 s, on the right channel, which carries the mono sound.
    EXPECT_NEAR(tone_frequency(channel_of(pcm, 2, 0, 9600, 48000), 48000), 440.0, 5.0);
    EXPECT_NEAR(tone_frequency(channel_of(pcm, 2, 1, frames - 48000, frames - 9600), 48000), 880.0, 9.0);
}

TEST_F(PlaybackTest, FlashesAreSeenWithTheirBeeps) {
    open_and_play(local("av_sync.mp4"));
    ASSERT_TRUE(run(6.0));
    std::vector<double> flashes;
    bool lit = false;
    // A flash is a rising edge of luma above 128; a frame that stays lit does not count again.
    for (const Shown& s : shown) {
        if (s.luma > 128 && !lit) flashes.push_back(s.host_s);
        lit = s.luma > 128;
    }
    // The device plays sample i at i / rate of host time (it started with the first host frame).
    std::vector<float> pcm = heard();
    std::vector<double> beeps;
    size_t quiet = 0;
    for (size_t i = 0; i < pcm.size(); i += 2) {
        if (std::fabs(pcm[i]) > 0.1f) {
            // A beep starts at a sample louder than 0.1 after more than 4800 quiet frames, which
            // is 0.1 s of silence.
            if (quiet > 4800) beeps.push_back(static_cast<double>(i / 2) / 48000.0);
            quiet = 0;
        } else {
            ++quiet;
        }
        // When the first sample is silent, the quiet count starts above the threshold, so the
        // first loud sample counts as a beep even before 0.1 s has passed.
        if (i == 0 && std::fabs(pcm[i]) <= 0.1f) quiet = 4801;  // the first beep starts the clip
    }
    ASSERT_EQ(flashes.size(), 4u);
    ASSERT_EQ(beeps.size(), 4u);
    double sum = 0;
    for (size_t i = 0; i < 4; ++i) {
        double offset = flashes[i] - beeps[i];
        // Each flash must fall within 1.5 host frames at 60 Hz (25 ms) of its beep, and their mean
        // offset within one frame.
        EXPECT_NEAR(offset, 0.0, 1.5 / 60) << "flash " << i;
        sum += offset;
    }
    EXPECT_NEAR(sum / 4, 0.0, 1.0 / 60);
}

TEST_F(PlaybackTest, PauseHoldsTheClockAndTheVideo) {
    open_and_play(local("pattern.mp4"));
    while (host().frames().clock().now() < 1.0) step(1.0 / 60);
    // Paused at 1 s of host time, then 30 steps (0.5 s) must change neither the position nor the
    // count of presented frames.
    player->pause();
    double position = player->position();
    uint64_t presented = player->presented_frames();
    int last = shown.back().number;
    for (int i = 0; i < 30; ++i) step(1.0 / 60);
    EXPECT_EQ(player->position(), position);
    EXPECT_EQ(player->presented_frames(), presented);
    EXPECT_EQ(stream()->state(), devhost::AudioStreamState::paused);
    player->play();
    for (int i = 0; i < 30; ++i) step(1.0 / 60);
    ASSERT_GT(player->presented_frames(), presented);
    // The frame presented at index `presented` is the first after resuming, and it must be the
    // next number in the pattern.
    EXPECT_EQ(shown[presented].number, last + 1);  // resumes where it stopped, skipping nothing
}

// Volume is clamped to the range 0 to 1 on both the player and the host stream.
TEST_F(PlaybackTest, VolumeIsClampedAndReachesTheStream) {
    open_and_play(local("pattern.mp4"));
    player->set_volume(1.7f);
    EXPECT_EQ(player->volume(), 1.0f);
    EXPECT_EQ(stream()->volume(), 1.0f);
    player->set_volume(-0.2f);
    EXPECT_EQ(player->volume(), 0.0f);
    EXPECT_EQ(stream()->volume(), 0.0f);
}

// The host reports 44100 Hz and 0 channels. The rate replaces the player's rate, while the zero
// leaves the channel count at its default of 2.
TEST_F(PlaybackTest, ReportedOutputFormatReplacesOnlyTheValuesAboveZero) {
    player->set_host(player_host([](KelvaneHostTable& t) {
        t.get_audio_output_format = [](KelvaneHost*, int32_t* rate, int32_t* channels) {
            *rate = 44100;
            *channels = 0;
            return 1;
        };
    }));
    ASSERT_TRUE(open(local("pattern.mp4")));
    EXPECT_EQ(player->output_rate(), 44100);
    EXPECT_EQ(player->output_channels(), 2);
}

TEST_F(PlaybackTest, StopReturnsWhileTheDecodeThreadWaitsOnAFullHostBuffer) {
    // Audio alone: with a video stream the full frame queue may hold the
    // decoder back first, how soon depending on the decoder's thread count
    // (the machine's cores).
    open_and_play(local("tone.m4a"));
    auto device = stream();
    ASSERT_TRUE(device);
    // No frame runs, so the device plays nothing: its buffer fills, then the
    // decoder's backlog, and the decode thread waits for room.
    ASSERT_TRUE(test_support::wait_or_fail(
        [&] { return device->buffered_frames() >= device->capacity_frames() - 2048; }, "the host buffer to fill"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(player->decoding());
    {
        Watchdog watchdog(std::chrono::seconds(20), "stop with a full host buffer");
        player->stop();
    }
    EXPECT_FALSE(player->is_open());
    EXPECT_TRUE(streams().streams_of().empty());
}

// Every write is taken as 0 frames accepted, so the decoder can never hand audio over and must be
// stopped while retrying.
TEST_F(PlaybackTest, StopReturnsWhileTheHostRefusesEveryWrite) {
    player_host([](KelvaneHostTable& t) {
        t.audio_stream_write = [](KelvaneHost*, uint32_t, const float*, int32_t) { return 0; };
    });
    open_and_play(local("pattern.mp4"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(player->decoding());
    {
        Watchdog watchdog(std::chrono::seconds(20), "stop while every write is refused");
        player->stop();
    }
    EXPECT_FALSE(player->decoding());
    EXPECT_TRUE(streams().streams_of().empty());
}

// After a failed open, play leaves the player stopped and no host stream is created.
TEST_F(PlaybackTest, AFailedOpenLeavesThePlayerClosed) {
    player->set_host(player_host());
    EXPECT_FALSE(open(local("missing.mp4")));
    EXPECT_FALSE(player->is_open());
    player->play();
    EXPECT_EQ(player->play_state(), PlayState::stopped);
    EXPECT_EQ(streams().streams_of().size(), 0u);
}

// Each failed open says why, in a kind the person's message is made from
// and FFmpeg's own words; a good open after it says nothing.
TEST_F(PlaybackTest, AFailedOpenSaysWhy) {
    using plugin::rivulo::MediaOpenFailure;
    struct Case {
        const char* file;
        MediaOpenFailure kind;
        const char* detail;
    };
    // The cut file and the non-media file get the same words from FFmpeg but different kinds. A
    // subtitle file opens with no error words but has no streams to play.
    const Case cases[] = {
        {"missing.mp4", MediaOpenFailure::other, "No such file or directory"},
        {"not_media.mp4", MediaOpenFailure::not_media, "Invalid data found when processing input"},
        {"cut_before_index.mp4", MediaOpenFailure::index_missing, "Invalid data found when processing input"},
        {"subtitles.srt", MediaOpenFailure::no_streams, ""},
    };
    // Without a host, sound has nowhere to play, which is its own failure kind.
    EXPECT_FALSE(open(local("tone.m4a")));  // no host: nowhere to play sound
    EXPECT_EQ(player->open_error().kind, MediaOpenFailure::no_audio_output);
    player->set_host(player_host());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(open(local(c.file)));
        EXPECT_EQ(player->open_error().kind, c.kind);
        EXPECT_EQ(player->open_error().detail, c.detail);
    }
    // A good open resets the error kind to none.
    EXPECT_TRUE(open(local("video_only.mp4")));
    EXPECT_EQ(player->open_error().kind, MediaOpenFailure::none);
}

TEST_F(PlaybackTest, ReopeningPlaysTheNewInputWithANewStream) {
    open_and_play(local("video_only.mp4"));
    run(0.5);
    // Opening again leaves the player stopped with no frame until play, and after play exactly one
    // host stream exists, the new input's.
    ASSERT_TRUE(open(local("pattern.mp4")));
    EXPECT_EQ(player->play_state(), PlayState::stopped);
    EXPECT_FALSE(player->has_frame());
    player->play();
    ASSERT_EQ(streams().streams_of().size(), 1u);
    shown.clear();
    ASSERT_TRUE(run(9.0));
    EXPECT_EQ(shown.front().number, 0);
    EXPECT_EQ(shown.back().number, 99);
}

}  // namespace
}  // namespace kelvane::tests
