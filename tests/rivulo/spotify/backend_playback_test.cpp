// Playback through the backend: the snapshot from the bridge's callbacks and
// per-frame polls, the now-playing push to the host, and the decoded audio
// fed into the host's stream with back-pressure, through to shutdown.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "tests/rivulo/spotify/spotify_fixture.h"
#include "tests/support/wait_until.h"

namespace spotify_test {
namespace {

using kelvane::plugin::rivulo::SpotifyBackendTestAccess;
using kelvane::plugin::rivulo::SpotifyPlaybackSnapshot;
using namespace kelvane::devhost;

constexpr double kFrame = 1.0 / 60;

class BackendPlaybackTest : public SpotifyTest {
protected:
    SpotifyBackend& playing(const char* uri) {
        dusklet_control_set_manual_clock(1);
        SpotifyBackend& backend = connected_backend();
        std::string error;
        EXPECT_TRUE(backend.play_track(uri, &error)) << error;
        EXPECT_EQ(dusklet_control_sync(), 0);
        return backend;
    }

    size_t pushes() { return streams().metadata_calls().size(); }

    // Waits until the stream has refused a write; false after the generous deadline.
    bool wait_until_refused(const AudioStream& stream) {
        return kelvane::test_support::wait_until([&] { return stream.writes_refused() != 0; });
    }
};

double channel_rms(const std::vector<float>& samples, size_t channel) {
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = channel; i < samples.size(); i += 2, ++n)
        sum += static_cast<double>(samples[i]) * static_cast<double>(samples[i]);
    return n == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(n));
}

// The largest step between neighbouring samples of a channel: a dropped or
// repeated block breaks the sine with a jump far above a 440 Hz step.
double largest_step(const std::vector<float>& samples, size_t channel) {
    double largest = 0.0;
    for (size_t i = channel + 2; i < samples.size(); i += 2) {
        largest = std::max(largest, std::fabs(static_cast<double>(samples[i]) - static_cast<double>(samples[i - 2])));
    }
    return largest;
}

TEST_F(BackendPlaybackTest, ATrackChangePushesItsMetadataOnceWithExactArguments) {
    SpotifyBackend& backend = playing("spotify:track:badge1");
    const uint32_t stream = the_stream()->id();
    backend.update(rivulo_host());
    ASSERT_EQ(pushes(), 1u);
    const AudioStreamMetadata m = streams().metadata_calls()[0];
    EXPECT_EQ(m.stream, stream);
    EXPECT_EQ(m.title, "Badge Minute");
    EXPECT_EQ(m.artist, "Mara Quill");
    EXPECT_EQ(m.album, "Spotify");
    EXPECT_DOUBLE_EQ(m.duration_s, 61.0);
    EXPECT_DOUBLE_EQ(m.position_s, 0.0);
    EXPECT_EQ((std::vector<int32_t>{m.playing, m.can_pause, m.can_seek, m.can_next, m.can_previous}),
              (std::vector<int32_t>{1, 1, 1, 0, 0}));

    const SpotifyPlaybackSnapshot s = backend.playback_snapshot();
    EXPECT_TRUE(s.is_playing);
    EXPECT_FALSE(s.ended);
    EXPECT_EQ(s.duration_ms, 61000);
    EXPECT_EQ(s.track_uri, "spotify:track:badge1");
    EXPECT_EQ(s.track_name, "Badge Minute");
    EXPECT_EQ(s.artist, "Mara Quill");
    EXPECT_EQ(s.album, "Quiet");
    EXPECT_EQ(s.art_url, "");
    EXPECT_TRUE(backend.is_active());

    backend.update(rivulo_host());
    EXPECT_EQ(pushes(), 1u);  // nothing changed
}

TEST_F(BackendPlaybackTest, ANewPositionOfTheSameTrackMovesTheSnapshotWithoutAPush) {
    SpotifyBackend& backend = playing("spotify:track:badge1");
    backend.update(rivulo_host());
    ASSERT_EQ(pushes(), 1u);
    ASSERT_EQ(dusklet_control_advance(250), 0);
    backend.update(rivulo_host());
    EXPECT_EQ(backend.playback_snapshot().position_ms, 250);
    EXPECT_EQ(pushes(), 1u);
}

TEST_F(BackendPlaybackTest, AStateWithNullStringsKeepsTheTextsAndPushesOnce) {
    SpotifyBackend& backend = playing("spotify:track:badge1");
    backend.update(rivulo_host());
    ASSERT_EQ(dusklet_control_advance(250), 0);
    dusklet_control_emit_state(1);
    ASSERT_EQ(dusklet_control_sync(), 0);
    backend.update(rivulo_host());
    ASSERT_EQ(pushes(), 2u);
    const AudioStreamMetadata m = streams().metadata_calls()[1];
    EXPECT_EQ(m.title, "Badge Minute");
    EXPECT_EQ(m.artist, "Mara Quill");
    EXPECT_DOUBLE_EQ(m.duration_s, 61.0);
    EXPECT_DOUBLE_EQ(m.position_s, 0.25);
    EXPECT_EQ(backend.playback_snapshot().track_uri, "spotify:track:badge1");
    backend.update(rivulo_host());
    EXPECT_EQ(pushes(), 2u);

    // A null record is ignored.
    SpotifyBackend::on_state(nullptr, &backend);
    backend.update(rivulo_host());
    EXPECT_EQ(pushes(), 2u);
}

// The host's stream runs exactly while the track plays: the host's list
// never shows it playing with nothing to play.
TEST_F(BackendPlaybackTest, PauseResumeAndTheEndReachTheSnapshotAndTheStream) {
    SpotifyBackend& backend = playing("spotify:track:t000");  // one second long
    backend.update(rivulo_host());
    EXPECT_EQ(the_stream()->state(), AudioStreamState::playing);
    backend.pause();
    ASSERT_EQ(dusklet_control_sync(), 0);
    backend.update(rivulo_host());
    EXPECT_FALSE(backend.playback_snapshot().is_playing);
    EXPECT_EQ(streams().metadata_calls().back().playing, 0);
    EXPECT_EQ(the_stream()->state(), AudioStreamState::paused);
    EXPECT_TRUE(backend.is_active());  // a track is still loaded
    backend.resume();
    EXPECT_EQ(the_stream()->state(), AudioStreamState::playing);
    dusklet_control_end_track();
    ASSERT_EQ(dusklet_control_sync(), 0);
    backend.update(rivulo_host());
    const SpotifyPlaybackSnapshot s = backend.playback_snapshot();
    EXPECT_TRUE(s.ended);
    EXPECT_FALSE(s.is_playing);
    EXPECT_EQ(the_stream()->state(), AudioStreamState::paused);
}

TEST_F(BackendPlaybackTest, PlayTrackFailuresSayWhy) {
    struct Case {
        const char* name;
        const char* injected;  // null: no handle at all
        const char* error;
    };
    const Case cases[] = {
        {"bridge message", "track unavailable in this region", "track unavailable in this region"},
        {"no message", "", "Failed to play track"},
        {"no handle", nullptr, "Bridge not initialized"},
    };
    SpotifyBackend& backend = connected_backend();
    SpotifyBackend idle;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.injected != nullptr) dusklet_control_fail_next("sp_play_track", c.injected);
        std::string error;
        EXPECT_FALSE((c.injected != nullptr ? backend : idle).play_track("spotify:track:t000", &error));
        EXPECT_EQ(error, c.error);
    }
    SpotifyBackend& fresh = new_backend();
    ASSERT_TRUE(fresh.init(rivulo_host()));
    dusklet_control_fail_next("sp_play_track", "no");
    EXPECT_FALSE(fresh.play_track("spotify:track:t000", nullptr));
    fresh.update(rivulo_host());
    EXPECT_FALSE(fresh.is_active());  // nothing was ever played through it
}

TEST_F(BackendPlaybackTest, ConnectionChangesAreReportedOnce) {
    SpotifyBackend& backend = connected_backend();
    EXPECT_EQ(backend.connection_state(), 1);
    EXPECT_TRUE(backend.poll_connection_change());
    EXPECT_FALSE(backend.poll_connection_change());
    dusklet_control_set_connection_state(SP_CONNECTION_LOST);
    EXPECT_FALSE(backend.is_connected());
    EXPECT_TRUE(backend.poll_connection_change());
    EXPECT_EQ(backend.connection_state(), 2);
    backend.shutdown();
    EXPECT_EQ(backend.connection_state(), 0);
    EXPECT_TRUE(backend.poll_connection_change());
}

TEST_F(BackendPlaybackTest, TheSineReachesTheHostStream) {
    SpotifyBackend& backend = playing("spotify:track:t099");
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(dusklet_control_advance(100), 0);
        host().frames().run(6, kFrame);
        backend.update(rivulo_host());
    }
    const std::vector<float> heard = the_stream()->consumed();
    ASSERT_EQ(heard.size(), 96000u);  // one second of 48 kHz stereo
    const double expected = 0.25 / std::sqrt(2.0);
    for (size_t channel : {0u, 1u}) {
        EXPECT_NEAR(channel_rms(heard, channel), expected, expected * 0.01) << "channel " << channel;
        EXPECT_LT(largest_step(heard, channel), 0.015);
    }
    EXPECT_EQ(backend.playback_snapshot().position_ms, 1000);
}

TEST_F(BackendPlaybackTest, AFullStreamHoldsTheBridgeBackAndLosesNothing) {
    SpotifyBackend& backend = playing("spotify:track:t099");
    auto stream = the_stream();
    std::atomic<bool> done{false};
    int32_t advanced = -2;
    std::thread bridge_clock([&] {
        advanced = dusklet_control_advance(800);  // more than the stream's half second holds
        done = true;
    });
    ASSERT_TRUE(wait_until_refused(*stream));
    EXPECT_EQ(stream->buffered_frames(), stream->capacity_frames());
    EXPECT_FALSE(done);
    // The host plays on until the bridge's clock got all its audio out.
    EXPECT_TRUE(kelvane::test_support::wait_until([&] {
        host().frames().run(kFrame);
        return done.load();
    }));
    bridge_clock.join();
    EXPECT_EQ(advanced, 0);
    while (stream->buffered_frames() > 0) host().frames().run(kFrame);
    const std::vector<float> heard = stream->consumed();
    EXPECT_EQ(heard.size(), 2u * 38400u);  // 800 ms, all of it
    for (size_t channel : {0u, 1u}) EXPECT_LT(largest_step(heard, channel), 0.015);
    backend.update(rivulo_host());
    EXPECT_EQ(backend.playback_snapshot().position_ms, 800);
}

TEST_F(BackendPlaybackTest, StoppingWhileTheStreamIsFullReturnsWhatWasTaken) {
    SpotifyBackend& backend = connected_backend();
    auto stream = the_stream();
    // Fill the stream to within 240 frames (480 floats) of its capacity.
    const std::vector<float> filler(2 * (stream->capacity_frames() - 240), 0.0f);
    ASSERT_EQ(rivulo_host()->table->audio_stream_write(rivulo_host(), stream->id(), filler.data(),
                                                       static_cast<int32_t>(filler.size())),
              static_cast<int32_t>(filler.size()));
    const std::vector<float> block(960, 0.5f);
    int32_t taken = -1;
    std::thread audio([&] { taken = SpotifyBackend::on_audio(block.data(), 960, 48000, 2, &backend); });
    ASSERT_TRUE(wait_until_refused(*stream));
    SpotifyBackendTestAccess::set_stopping(backend);
    audio.join();
    EXPECT_EQ(taken, 480);
    EXPECT_EQ(stream->buffered_frames(), stream->capacity_frames());
    // Once stopping, nothing more is written and nothing is claimed.
    EXPECT_EQ(SpotifyBackend::on_audio(block.data(), 960, 48000, 2, &backend), 0);
    EXPECT_EQ(SpotifyBackend::on_audio(block.data(), 0, 48000, 2, &backend), 0);
}

TEST_F(BackendPlaybackTest, ShutdownWhileACallbackWaitsOnAFullStreamEndsCleanly) {
    SpotifyBackend& backend = playing("spotify:track:t099");
    auto stream = the_stream();
    std::thread bridge_clock([] { dusklet_control_advance(800); });
    ASSERT_TRUE(wait_until_refused(*stream));
    // The bridge's thread is inside a write loop now; shutdown must end it
    // before the stream goes (the host faults a write to a destroyed stream).
    backend.shutdown();
    bridge_clock.join();
    EXPECT_EQ(backend.bridge(), nullptr);
    EXPECT_EQ(dusklet_control_live_bridges(), 0);
    EXPECT_TRUE(streams().streams_of(&rivulo_plugin()).empty());
    EXPECT_EQ(stream->state(), AudioStreamState::stopped);
}

// A host write entry that holds the first write after arming until shutdown
// has either destroyed the stream or begun destroying the bridge: a write in
// flight while the stream goes, made certain rather than left to timing.
struct WriteGate {
    static inline int32_t (*real)(KelvaneHost*, uint32_t, const float*, int32_t) = nullptr;
    static inline AudioStreams* streams = nullptr;
    static inline std::atomic<bool> armed{false};
    static inline std::atomic<bool> entered{false};
    // False when the write went on before the shutdown reached the stream.
    static inline std::atomic<bool> held_until_shutdown{false};
    static inline int64_t destroys_before = 0;

    static int32_t write(KelvaneHost* host, uint32_t stream, const float* samples, int32_t count) {
        if (armed.exchange(false)) {
            entered = true;
            held_until_shutdown = kelvane::test_support::wait_until([&] {
                return streams->stream(stream) == nullptr ||
                       dusklet_control_call_count("sp_bridge_destroy") != destroys_before;
            });
        }
        return real(host, stream, samples, count);
    }
};

TEST_F(BackendPlaybackTest, AWriteInFlightAtShutdownNeverMeetsADestroyedStream) {
    rivulo_host([](KelvaneHostTable& t) {
        WriteGate::real = t.audio_stream_write;
        t.audio_stream_write = &WriteGate::write;
    });
    WriteGate::streams = &streams();
    WriteGate::entered = false;
    WriteGate::held_until_shutdown = false;
    SpotifyBackend& backend = playing("spotify:track:t099");
    WriteGate::destroys_before = dusklet_control_call_count("sp_bridge_destroy");
    WriteGate::armed = true;
    std::thread bridge_clock([] { dusklet_control_advance(100); });
    ASSERT_TRUE(kelvane::test_support::wait_until([] { return WriteGate::entered.load(); }));
    backend.shutdown();
    bridge_clock.join();
    EXPECT_TRUE(WriteGate::held_until_shutdown) << "the write went on before the shutdown began";
    EXPECT_TRUE(streams().streams_of(&rivulo_plugin()).empty());
    // A write that reached the destroyed stream is a host fault, checked when the test ends.
}

TEST_F(BackendPlaybackTest, ASecondShutdownCallsNothing) {
    SpotifyBackend& backend = playing("spotify:track:t099");
    backend.update(rivulo_host());
    backend.shutdown();
    EXPECT_EQ(backend.playback_snapshot().track_uri, "");
    EXPECT_FALSE(backend.is_active());
    const int64_t stops = dusklet_control_call_count("sp_stop");
    const int64_t destroys = dusklet_control_call_count("sp_bridge_destroy");
    const int64_t polls = dusklet_control_call_count("sp_get_playback_snapshot");
    const size_t lines = host().service<LogBook>().lines().size();
    const size_t pushed = pushes();
    backend.shutdown();
    backend.update(rivulo_host());
    EXPECT_EQ(dusklet_control_call_count("sp_stop"), stops);
    EXPECT_EQ(dusklet_control_call_count("sp_bridge_destroy"), destroys);
    EXPECT_EQ(dusklet_control_call_count("sp_get_playback_snapshot"), polls);
    EXPECT_EQ(host().service<LogBook>().lines().size(), lines);
    EXPECT_EQ(pushes(), pushed);
    std::string error;
    EXPECT_FALSE(backend.play_track("spotify:track:t000", &error));
    EXPECT_EQ(error, "Bridge not initialized");
    // A stream destroyed twice would be a host fault, checked when the test ends.
}

}  // namespace
}  // namespace spotify_test
