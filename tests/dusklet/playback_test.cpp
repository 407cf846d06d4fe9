// Playback on the manual clock: audio blocks, the position they advance, the
// track's end, seeking, pausing, stopping, the order of callbacks and
// back-pressure from a consumer that takes less than it is offered.
#include "tests/dusklet/dusklet_fixture.h"

#include <cmath>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace dusklet_test {
namespace {

// Copy of one state record, made inside the callback so the test can inspect it later; the text
// fields stay empty when null_strings is set.
struct StateSeen {
    int32_t playing = 0, position_ms = 0, duration_ms = 0;
    bool null_strings = false;
    std::string uri, name, artist, album, art_url;
};

// One offered audio block, copied in full even when the consumer takes only part of it, so a block
// that is offered again can be compared with the first offer.
struct AudioSeen {
    std::vector<float> samples;
    int32_t rate = 0, channels = 0;
};

// Records every callback; the audio callback takes at most `take_limit` floats (-1: all).
class Recorder {
public:
    // The return value is the number of floats taken. With take_limit_ set to 100 and 960 floats
    // offered, it returns 100, and the tests below read the position change that follows from
    // that.
    static int32_t on_audio(const float* samples, int32_t count, int32_t rate, int32_t channels, void* user) {
        auto* r = static_cast<Recorder*>(user);
        std::lock_guard lock(r->mutex_);
        // Each callback logs its thread, so a test can check that every callback arrives on one
        // thread that is not the test's own.
        r->threads_.push_back(std::this_thread::get_id());
        r->audio_.push_back(AudioSeen{std::vector<float>(samples, samples + count), rate, channels});
        r->order_.push_back("audio");
        return r->take_limit_ < 0 ? count : std::min(count, r->take_limit_);
    }
    static void on_state(const sp_state_record* record, void* user) {
        auto* r = static_cast<Recorder*>(user);
        std::lock_guard lock(r->mutex_);
        r->threads_.push_back(std::this_thread::get_id());
        StateSeen s;
        s.playing = record->playing;
        s.position_ms = record->position_ms;
        s.duration_ms = record->duration_ms;
        // Only the URI pointer is checked; when it is null, none of the other texts are read.
        s.null_strings = record->track_uri == nullptr;
        if (!s.null_strings) {
            s.uri = record->track_uri;
            s.name = record->track_name;
            s.artist = record->artist;
            s.album = record->album;
            s.art_url = record->art_url;
        }
        r->states_.push_back(s);
        // Entries such as "state 1 20" (playing, then position) sit among the "audio" entries, so
        // a test can compare the whole callback order.
        r->order_.push_back("state " + std::to_string(s.playing) + " " + std::to_string(s.position_ms));
    }

    void attach(sp_bridge* bridge) {
        sp_set_audio_callback(bridge, on_audio, this);
        sp_set_state_callback(bridge, on_state, this);
    }
    void take_at_most(int32_t floats) {
        std::lock_guard lock(mutex_);
        take_limit_ = floats;
    }
    std::vector<AudioSeen> audio() {
        std::lock_guard lock(mutex_);
        return audio_;
    }
    std::vector<StateSeen> states() {
        std::lock_guard lock(mutex_);
        return states_;
    }
    std::vector<std::string> order() {
        std::lock_guard lock(mutex_);
        return order_;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    // Callbacks run on the bridge's thread while the test reads copies, so every member below is
    // touched only under this lock.
    std::mutex mutex_;
    int32_t take_limit_ = -1;
    std::vector<AudioSeen> audio_;
    std::vector<StateSeen> states_;
    std::vector<std::string> order_;
    std::vector<std::thread::id> threads_;
};

// The expected mono sample of a 440 Hz sine at a quarter of full scale, timed at 48000 frames per
// second and scaled by the volume; frame 480 is 10 ms in.
float sine_at(int64_t frame, float volume = 1.0f) {
    return static_cast<float>(0.25 * static_cast<double>(volume) *
                              std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(frame) / 48000.0));
}

// Checks a stereo block against the sine from `first_frame` on.
void expect_sine(const std::vector<float>& samples, int64_t first_frame, float volume = 1.0f) {
    // Stereo samples are interleaved, so the count must be even; the left sample is checked
    // against the sine and the right must equal it.
    ASSERT_EQ(samples.size() % 2, 0u);
    for (size_t i = 0; i < samples.size() / 2; ++i) {
        float want = sine_at(first_frame + static_cast<int64_t>(i), volume);
        ASSERT_NEAR(samples[2 * i], want, 1e-5f) << "frame " << first_frame + static_cast<int64_t>(i);
        ASSERT_EQ(samples[2 * i], samples[2 * i + 1]);
    }
}

class PlaybackTest : public DuskletTest {
protected:
    void SetUp() override {
        DuskletTest::SetUp();
        use_catalogue();
        // With the manual clock, blocks are made only when the test advances time, so block counts
        // and positions are exact.
        dusklet_control_set_manual_clock(1);
        bridge_ = connected_bridge();
        recorder_.attach(bridge_);
    }

    void play(const char* uri) {
        char error[512] = {};
        ASSERT_EQ(sp_play_track(bridge_, uri, error, sizeof error), 0) << error;
    }
    void advance(int32_t ms) { ASSERT_EQ(dusklet_control_advance(ms), 0); }
    sp_playback_snapshot snapshot() {
        sp_playback_snapshot s{};
        EXPECT_EQ(sp_get_playback_snapshot(bridge_, &s), 0);
        return s;
    }

    sp_bridge* bridge_ = nullptr;
    Recorder recorder_;
};

TEST_F(PlaybackTest, TenMillisecondBlocksOfASineAdvanceThePosition) {
    play("spotify:track:t01");
    advance(100);
    std::vector<AudioSeen> audio = recorder_.audio();
    // 100 ms at 10 ms per block gives 10 blocks; each holds 480 frames times 2 channels = 960
    // floats, and block k starts at frame k * 480.
    ASSERT_EQ(audio.size(), 10u);
    for (size_t k = 0; k < audio.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(audio[k].rate, 48000);
        EXPECT_EQ(audio[k].channels, 2);
        ASSERT_EQ(audio[k].samples.size(), 960u);
        expect_sine(audio[k].samples, static_cast<int64_t>(k) * 480);
    }
    EXPECT_EQ(sp_position_ms(bridge_), 100);
    sp_playback_snapshot s = snapshot();
    EXPECT_EQ(s.position_ms, 100);
    EXPECT_EQ(s.playing, 1);
    EXPECT_EQ(s.sample_rate, 48000);
    EXPECT_EQ(s.channels, 2);

    sp_set_volume(bridge_, 0.5f);
    advance(5);  // half a block: nothing yet
    EXPECT_EQ(recorder_.audio().size(), 10u);
    advance(5);
    audio = recorder_.audio();
    ASSERT_EQ(audio.size(), 11u);
    // Frame 4800 is 100 ms in; the volume was set before this block was made, so its amplitude is
    // halved.
    expect_sine(audio[10].samples, 4800, 0.5f);
    EXPECT_EQ(sp_position_ms(bridge_), 110);
}

TEST_F(PlaybackTest, TheTrackEndsAtItsDuration) {
    play("spotify:track:t02");  // 999 ms
    advance(1000);
    std::vector<AudioSeen> audio = recorder_.audio();
    ASSERT_EQ(audio.size(), 100u);
    // 999 ms is 99 full blocks plus 9 ms, and 9 ms is 9 * 48 frames * 2 channels = 864 floats,
    // starting at frame 99 * 480.
    EXPECT_EQ(audio.back().samples.size(), 864u);  // the last 9 ms
    expect_sine(audio.back().samples, 99 * 480);
    sp_playback_snapshot s = snapshot();
    EXPECT_EQ(s.ended, 1);
    EXPECT_EQ(s.playing, 0);
    EXPECT_EQ(s.position_ms, 999);
    EXPECT_EQ(s.duration_ms, 999);
    EXPECT_STREQ(s.track_uri, "spotify:track:t02");  // the ended track stays loaded
    std::vector<StateSeen> states = recorder_.states();
    // Only two state records: one when playback starts and one when it ends at 999 ms.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[1].playing, 0);
    EXPECT_EQ(states[1].position_ms, 999);

    // Nothing more plays, and resuming an ended track changes nothing.
    sp_resume(bridge_);
    advance(100);
    EXPECT_EQ(recorder_.audio().size(), 100u);
    EXPECT_EQ(recorder_.states().size(), 2u);

    // The control ends a track early.
    play("spotify:track:t01");
    advance(10);
    dusklet_control_end_track();
    advance(10);
    s = snapshot();
    EXPECT_EQ(s.ended, 1);
    // Ending early moves the position to the track's full 61000 ms; 101 blocks are the earlier 100
    // plus the one made before the end.
    EXPECT_EQ(s.position_ms, 61000);
    EXPECT_EQ(recorder_.audio().size(), 101u);
}

TEST_F(PlaybackTest, ASeekTakesEffectWithTheNextBlock) {
    play("spotify:track:t01");
    advance(50);
    sp_seek(bridge_, 30000);
    EXPECT_EQ(sp_position_ms(bridge_), 50);  // not yet
    advance(10);
    // The seek takes effect when the next block is made, and that block then advances the position
    // 10 ms beyond 30000.
    EXPECT_EQ(sp_position_ms(bridge_), 30010);
    std::vector<AudioSeen> audio = recorder_.audio();
    ASSERT_EQ(audio.size(), 6u);
    // 30000 ms is 30000 * 48 frames.
    expect_sine(audio.back().samples, 30000 * 48);
    std::vector<StateSeen> states = recorder_.states();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[1].playing, 1);
    // The seek's state record carries the new position, 30000, not the 30010 reached after the
    // block.
    EXPECT_EQ(states[1].position_ms, 30000);

    // Beyond the end: the track ends there.
    sp_seek(bridge_, 90000);
    advance(10);
    sp_playback_snapshot s = snapshot();
    EXPECT_EQ(s.ended, 1);
    EXPECT_EQ(s.position_ms, 61000);
    // A seek past 61000 ends the track at its duration without making a block, so the count stays
    // at 6.
    EXPECT_EQ(recorder_.audio().size(), 6u);
}

TEST_F(PlaybackTest, PauseResumeAndStop) {
    play("spotify:track:t01");
    advance(20);
    sp_pause(bridge_);
    sp_pause(bridge_);  // no change: no callback
    advance(50);
    EXPECT_EQ(recorder_.audio().size(), 2u);
    EXPECT_EQ(sp_position_ms(bridge_), 20);
    EXPECT_EQ(snapshot().playing, 0);
    sp_resume(bridge_);
    advance(10);
    EXPECT_EQ(sp_position_ms(bridge_), 30);
    // Resuming continues from the paused position: 20 ms is frame 960.
    expect_sine(recorder_.audio().back().samples, 20 * 48);

    uint64_t key = snapshot().track_key;
    sp_stop(bridge_);
    advance(30);
    sp_playback_snapshot s = snapshot();
    // Stopping unloads the track, so the key changes and the position, duration and texts are
    // cleared.
    EXPECT_NE(s.track_key, key);
    EXPECT_EQ(s.playing, 0);
    EXPECT_EQ(s.ended, 0);
    EXPECT_EQ(s.position_ms, 0);
    EXPECT_EQ(s.duration_ms, 0);
    EXPECT_STREQ(s.track_uri, "");
    EXPECT_STREQ(s.track_name, "");
    EXPECT_STREQ(s.art_url, "");
    EXPECT_EQ(recorder_.audio().size(), 3u);
    std::vector<StateSeen> states = recorder_.states();
    ASSERT_EQ(states.size(), 4u);  // play, pause, resume, stop
    const StateSeen& stopped = states.back();
    EXPECT_FALSE(stopped.null_strings);  // empty texts, so a listener clears what it shows
    EXPECT_EQ(stopped.uri, "");
    EXPECT_EQ(stopped.name, "");
    EXPECT_EQ(stopped.duration_ms, 0);
    sp_stop(bridge_);  // nothing loaded: no change
    sp_seek(bridge_, 1000);
    advance(10);
    EXPECT_EQ(recorder_.states().size(), 4u);
    // A stop with nothing loaded and a seek without a track make no state record and leave the key
    // as it is.
    EXPECT_EQ(snapshot().track_key, s.track_key);

    // Every play is a new track, even of the same URI.
    play("spotify:track:t01");
    uint64_t first = snapshot().track_key;
    play("spotify:track:t01");
    EXPECT_NE(snapshot().track_key, first);
    EXPECT_NE(first, s.track_key);
}

TEST_F(PlaybackTest, CallbacksFollowEachChangeInOrderOnTheBridgeThread) {
    play("spotify:track:t05");  // a track without a duration ends at once
    advance(10);
    play("spotify:track:t01");
    advance(20);
    sp_pause(bridge_);
    sp_resume(bridge_);
    sp_seek(bridge_, 1000);
    advance(10);
    sp_stop(bridge_);
    ASSERT_EQ(dusklet_control_sync(), 0);
    // t05 starts and ends at once, giving two records before any audio; t01 starts, two blocks
    // cover 20 ms, then come pause and resume at 20; the seek record at 1000 comes before the
    // block it applies to, and the stop reports 0 0.
    EXPECT_EQ(recorder_.order(),
              (std::vector<std::string>{"state 1 0", "state 0 0", "state 1 0", "audio", "audio", "state 0 20",
                                        "state 1 20", "state 1 1000", "audio", "state 0 0"}));
    std::vector<std::thread::id> threads = recorder_.threads();
    for (std::thread::id id : threads) {
        EXPECT_EQ(id, threads.front());
        // All callbacks share one thread, and that thread is not the test's.
        EXPECT_NE(id, std::this_thread::get_id());
    }
    StateSeen first = recorder_.states().front();
    EXPECT_EQ(first.uri, "spotify:track:t05");
    EXPECT_EQ(first.name, "Lantern");
    EXPECT_EQ(first.artist, "Mara Quill");
    EXPECT_EQ(first.album, "Quiet Harbour");
    EXPECT_EQ(first.art_url, "");
}

TEST_F(PlaybackTest, WhatIsNotTakenIsOfferedAgainAndHoldsThePosition) {
    // When nothing is taken, the first block is offered again every 10 ms and the position stays
    // at 0.
    recorder_.take_at_most(0);
    play("spotify:track:t01");
    advance(50);
    std::vector<AudioSeen> audio = recorder_.audio();
    ASSERT_EQ(audio.size(), 5u);
    for (const AudioSeen& a : audio) EXPECT_EQ(a.samples, audio.front().samples);
    expect_sine(audio.front().samples, 0);
    EXPECT_EQ(sp_position_ms(bridge_), 0);
    EXPECT_EQ(snapshot().position_ms, 0);

    recorder_.take_at_most(100);  // 50 frames: a little over 1 ms
    advance(10);
    // The position counts taken frames in whole milliseconds: 50 frames at 48 frames per ms gives
    // 1.
    EXPECT_EQ(sp_position_ms(bridge_), 1);
    advance(10);
    audio = recorder_.audio();
    ASSERT_EQ(audio.size(), 7u);
    // Each offer after the limit was raised took 100 floats, so the seventh offer starts 100
    // floats into the first block, and the eighth will hold 960 - 200 = 760.
    EXPECT_EQ(audio[6].samples, std::vector<float>(audio[0].samples.begin() + 100, audio[0].samples.end()));

    recorder_.take_at_most(-1);
    advance(10);  // the rest of the first block
    EXPECT_EQ(recorder_.audio()[7].samples.size(), 760u);
    // The position reaches 10 ms only once the whole first block is taken; partial takes never
    // start a new block.
    EXPECT_EQ(sp_position_ms(bridge_), 10);
    advance(10);  // then a new one
    audio = recorder_.audio();
    ASSERT_EQ(audio.size(), 9u);
    // The second block starts at frame 480.
    expect_sine(audio[8].samples, 480);

    // Without a consumer the audio is dropped and the track goes on.
    sp_set_audio_callback(bridge_, nullptr, nullptr);
    advance(100);
    // 20 ms reached with the second block, plus 100 ms played with no consumer, gives 120.
    EXPECT_EQ(sp_position_ms(bridge_), 120);
    EXPECT_EQ(recorder_.audio().size(), 9u);
}

TEST_F(PlaybackTest, AStateRecordCanComeWithNullStrings) {
    play("spotify:track:t01");
    advance(30);
    // As the checks below expect, argument 1 sends a record without strings and 0 sends one with
    // the texts; both carry the current position and duration.
    dusklet_control_emit_state(1);
    dusklet_control_emit_state(0);
    ASSERT_EQ(dusklet_control_sync(), 0);
    std::vector<StateSeen> states = recorder_.states();
    ASSERT_EQ(states.size(), 3u);
    EXPECT_TRUE(states[1].null_strings);
    EXPECT_EQ(states[1].playing, 1);
    EXPECT_EQ(states[1].position_ms, 30);
    EXPECT_EQ(states[1].duration_ms, 61000);
    EXPECT_FALSE(states[2].null_strings);
    EXPECT_EQ(states[2].name, "Harbour Lights");
}

TEST_F(PlaybackTest, UnknownTracksDoNotPlay) {
    char error[512] = {};
    EXPECT_EQ(sp_play_track(bridge_, "spotify:track:missing", error, sizeof error), -1);
    EXPECT_STREQ(error, "no track with the URI spotify:track:missing");
    EXPECT_EQ(sp_play_track(bridge_, "spotify:album:a01", error, sizeof error), -1);
    // A failed play loads nothing, so the key stays 0.
    EXPECT_EQ(snapshot().track_key, 0u);
}

}  // namespace
}  // namespace dusklet_test
