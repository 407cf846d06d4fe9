// Audio streams: the bounded buffer alone, then the service through a
// plug-in's host object as the host clock moves.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "devhost/host_fixture.h"
#include "devhost/services/audio_streams.h"
#include "tests/support/temp_dir.h"

namespace kelvane::devhost {
namespace {

// 1000 frames a second, stereo, a 0.1 s buffer: small numbers to reason about.
AudioStreamOptions small(double keep_s = 10.0) {
    AudioStreamOptions o;
    // At 1000 frames a second, a 0.1 s buffer holds 100 frames, which is 200 samples at two
    // channels. The default keep_s of 10 keeps up to 10000 consumed frames.
    o.rate = 1000;
    o.channels = 2;
    o.buffer_s = 0.1;
    o.keep_s = keep_s;
    return o;
}

// Each value is distinct and increasing from `from`, so comparing consumed() with a ramp checks
// both which samples were kept and their order.
std::vector<float> ramp(size_t n, float from = 0.0f) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = from + static_cast<float>(i);
    return v;
}

TEST(AudioStreamTest, AFullBufferRefusesWritesInWholeFrames) {
    AudioStream s(1, 1, small());
    auto data = ramp(300);
    // write counts samples, not frames. 300 samples are 150 stereo frames, and only 100 fit, so it
    // takes 200 samples.
    EXPECT_EQ(s.write(data.data(), 300), 200);  // 100 frames fit
    EXPECT_EQ(s.write(data.data(), 2), 0);
    // Only the write that took nothing counts as refused; the first write took part of its samples
    // and does not count.
    EXPECT_EQ(s.writes_refused(), 1u);
    s.start();
    // The stream is started first because a stream not started plays nothing. Playing one frame
    // frees room for exactly one frame.
    s.advance_frames(1);
    // 3 samples are one and a half frames, so only the whole frame is taken, 2 samples, and the
    // buffer is full again.
    EXPECT_EQ(s.write(data.data(), 3), 2);  // whole frames only
    EXPECT_EQ(s.buffered_frames(), 100u);
}

TEST(AudioStreamTest, PositionCountsConsumedFramesAndStandsStillWhilePausedOrEmpty) {
    AudioStream s(1, 1, small());
    auto data = ramp(100);
    ASSERT_EQ(s.write(data.data(), 100), 100);  // 50 frames
    EXPECT_EQ(s.advance(0.02), 0u);             // not started: a device plays nothing
    s.start();
    // 0.02 s at 1000 frames a second is 20 frames.
    EXPECT_EQ(s.advance(0.02), 20u);
    EXPECT_DOUBLE_EQ(s.position_s(), 0.02);
    s.pause();
    EXPECT_EQ(s.advance(0.5), 0u);
    EXPECT_DOUBLE_EQ(s.position_s(), 0.02);
    s.start();
    EXPECT_EQ(s.advance(0.5), 30u);  // only what was there
    EXPECT_DOUBLE_EQ(s.position_s(), 0.05);
    // Underrun is 500 frames asked for minus the 30 played. The 20 frames asked for before start
    // and the 500 asked for while paused are not counted.
    EXPECT_EQ(s.underrun_frames(), 470u);
    // All 100 samples that were written come back interleaved, in order.
    EXPECT_EQ(s.consumed(), data);
}

TEST(AudioStreamTest, FractionsOfAFrameCarryOver) {
    AudioStream s(1, 1, small());
    auto data = ramp(200);
    s.write(data.data(), 200);
    s.start();
    size_t played = 0;
    // Each step asks for 1000 / 600 frames, about 1.67. The part of a frame left over carries to
    // the next step, so 60 steps play 100 frames, not 60.
    for (int i = 0; i < 60; ++i) played += s.advance(1.0 / 600);  // 1.67 frames each
    EXPECT_EQ(played, 100u);
}

TEST(AudioStreamTest, StopDropsWhatIsBufferedAndRefusesWritesUntilStarted) {
    AudioStream s(1, 1, small());
    auto data = ramp(40);
    s.write(data.data(), 40);
    s.start();
    s.stop();
    EXPECT_EQ(s.buffered_frames(), 0u);
    EXPECT_EQ(s.state(), AudioStreamState::stopped);
    EXPECT_EQ(s.write(data.data(), 40), 0);
    s.start();
    EXPECT_EQ(s.write(data.data(), 40), 40);
    // flush empties the buffer like stop does, but the stream stays playing.
    s.flush();
    EXPECT_EQ(s.buffered_frames(), 0u);
    EXPECT_EQ(s.state(), AudioStreamState::playing);
}

TEST(AudioStreamTest, KeepsTheLatestConsumedAudioInOrder) {
    // 0.05 s at 1000 frames a second is 50 frames, 100 samples.
    AudioStream s(1, 1, small(0.05));  // keeps 50 frames
    s.start();
    float next = 0.0f;
    // Each round writes 40 frames and plays 40, so the buffer never overflows. Four rounds consume
    // 160 frames, 320 samples.
    for (int round = 0; round < 4; ++round) {
        auto data = ramp(80, next);
        next += 80.0f;
        ASSERT_EQ(s.write(data.data(), 80), 80);
        s.advance_frames(40);
    }
    // The last 100 of the 320 samples consumed begin at sample 220.
    EXPECT_EQ(s.consumed(), ramp(100, 220.0f));  // the last 50 frames of 160
}

TEST(AudioStreamTest, WritersOnManyThreadsLoseNothing) {
    AudioStream s(1, 1, small());
    s.start();
    constexpr int kWriters = 4, kBlocks = 200;
    std::atomic<int> done{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&] {
            // 10 samples make 5 stereo frames per block.
            std::vector<float> block(10, 1.0f);
            for (int b = 0; b < kBlocks; ++b) {
                size_t at = 0;
                while (at < block.size()) {
                    // A write may be partial, or take nothing while the buffer is full. The loop
                    // retries the rest, so every sample goes in exactly once.
                    int32_t took = s.write(block.data() + at, static_cast<int32_t>(block.size() - at));
                    if (took > 0) at += static_cast<size_t>(took);
                    else std::this_thread::yield();
                }
            }
            ++done;
        });
    }
    while (done.load() < kWriters || s.buffered_frames() > 0) s.advance_frames(7);
    for (auto& t : writers) t.join();
    // 4 writers × 200 blocks × 5 frames is 4000 frames; a lost or doubled write would change the
    // count.
    EXPECT_EQ(s.consumed_frames(), static_cast<uint64_t>(kWriters * kBlocks * 5));
}

TEST(AudioStreamTest, SavesConsumedAudioAsA16BitWavFile) {
    const kelvane::test_support::TempDir dir;
    const std::string path = dir.file("stream.wav");
    std::vector<float> samples = {0.0f, 0.5f, -0.5f, 1.0f, -2.0f, 0.25f};
    ASSERT_TRUE(write_wav(path, samples, 48000, 2));
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is a 44-byte header followed by 2 bytes for each 16-bit sample.
    ASSERT_EQ(bytes.size(), 44u + samples.size() * 2);
    // Header fields are little-endian, so byte 0 is the lowest.
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    auto s16 = [&](size_t at) { return static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8); };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    // In the canonical header the sample rate is at byte 24, the channel count at byte 22 and the
    // data size at byte 40.
    EXPECT_EQ(u32(24), 48000u);
    EXPECT_EQ(bytes[22], 2);
    EXPECT_EQ(u32(40), samples.size() * 2);
    // The sample at index 1, 0.5, is at 44 + 2. The sample at index 3, 1.0, at 44 + 6, becomes
    // full scale. The sample at index 4, -2.0, at 44 + 8, is clamped to -32767 rather than -32768.
    EXPECT_EQ(s16(44 + 2), 16384);
    EXPECT_EQ(s16(44 + 6), 32767);
    EXPECT_EQ(s16(44 + 8), -32767);  // clamped
    // A file that cannot be opened makes write_wav return false.
    EXPECT_FALSE(write_wav("/nonexistent-dir/x.wav", samples, 48000, 2));
}

// Every entry is null, so the added plug-in supplies nothing of its own, and each test calls the
// host table on its behalf.
const PluginDescriptor kInProcess = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

class AudioStreamOpsTest : public testing::DevhostTest {
protected:
    KelvaneHost* add(const char* name) {
        options.gl = false;
        PluginOptions o;
        o.name = name;
        std::string error;
        // On failure add returns null and fills error. The EXPECT reports the error, and add
        // returns null instead of dereferencing.
        Plugin* p = host().roster().add(&kInProcess, o, &error);
        EXPECT_NE(p, nullptr) << error;
        return p ? p->host_object() : nullptr;
    }
    AudioStreams& streams() { return host().service<AudioStreams>(); }
};

TEST_F(AudioStreamOpsTest, AStreamPlaysAsTheHostClockMoves) {
    KelvaneHost* h = add("player");
    const KelvaneHostTable* t = h->table;
    int32_t rate = 0, channels = 0;
    ASSERT_EQ(t->get_audio_output_format(h, &rate, &channels), 1);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(channels, 2);
    uint32_t id = t->audio_stream_create(h, 1);
    ASSERT_NE(id, 0u);
    std::vector<float> second(96000, 0.25f);
    // Written from another thread, as a decode thread does.
    int32_t taken = 0;
    // The call returns the samples taken. 96000 samples are one second at 48000 Hz stereo, and
    // 48000 of them are taken.
    std::thread([&] { taken = t->audio_stream_write(h, id, second.data(), 96000); }).join();
    EXPECT_EQ(taken, 48000);  // half a second fits
    t->audio_stream_set_volume(h, id, 0.5f);
    t->audio_stream_start(h, id);
    // 30 host frames of 1/60 s move the clock 0.5 s, which plays all 24000 buffered frames.
    host().frames().run(30, 1.0 / 60);
    EXPECT_DOUBLE_EQ(t->audio_stream_get_position(h, id), 0.5);
    t->audio_stream_pause(h, id);
    host().frames().run(30, 1.0 / 60);
    EXPECT_DOUBLE_EQ(t->audio_stream_get_position(h, id), 0.5);
    t->audio_stream_start(h, id);
    host().frames().run(30, 1.0 / 60);
    // The buffer emptied in the first run, so this whole 0.5 s, 24000 frames, is underrun. The
    // paused 0.5 s before it added none.
    EXPECT_DOUBLE_EQ(t->audio_stream_get_position(h, id), 0.5);  // nothing left to play
    auto s = streams().stream(id);
    ASSERT_TRUE(s);
    // consumed() holds all 48000 samples that were written.
    EXPECT_EQ(s->consumed().size(), 48000u);
    EXPECT_EQ(s->underrun_frames(), 24000u);
    EXPECT_FLOAT_EQ(s->volume(), 0.5f);
    ASSERT_EQ(streams().listing().size(), 1u);
    // rfind from position 0 only matches at the start, so this checks that the listing line begins
    // with that text.
    EXPECT_EQ(streams().listing()[0].rfind("stream " + std::to_string(id) + " player 48000 Hz 2 ch playing", 0), 0u);
    t->audio_stream_stop(h, id);
    t->audio_stream_flush(h, id);
    t->audio_stream_destroy(h, id);
    EXPECT_TRUE(streams().streams_of().empty());
}

TEST_F(AudioStreamOpsTest, MetadataCallsAreRecordedAsMadeAndMisuseIsAFault) {
    KelvaneHost* a = add("alpha");
    KelvaneHost* b = add("beta");
    const KelvaneHostTable* t = a->table;
    const uint32_t id = t->audio_stream_create(a, 1);
    // The five ints are playing, can_pause, can_seek, can_next and can_previous, in the order the
    // record below compares them.
    t->audio_stream_set_metadata(a, id, "Song", "Band", "Spotify", 61.5, 2.25, 1, 1, 1, 0, 0);
    t->audio_stream_set_metadata(a, id, "", "", "", 0.0, 0.0, 0, 0, 1, 1, 1);
    ASSERT_EQ(streams().metadata_calls().size(), 2u);
    const AudioStreamMetadata first = streams().metadata_calls()[0];
    EXPECT_EQ(first.stream, id);
    EXPECT_EQ(first.title, "Song");
    EXPECT_EQ(first.artist, "Band");
    EXPECT_EQ(first.album, "Spotify");
    EXPECT_DOUBLE_EQ(first.duration_s, 61.5);
    EXPECT_DOUBLE_EQ(first.position_s, 2.25);
    EXPECT_EQ(
        (std::vector<int32_t>{first.playing, first.can_pause, first.can_seek, first.can_next, first.can_previous}),
        (std::vector<int32_t>{1, 1, 1, 0, 0}));
    // metadata(id) holds only the latest call, while metadata_calls keeps every accepted one.
    ASSERT_TRUE(streams().metadata(id).has_value());
    EXPECT_EQ(streams().metadata(id)->title, "");
    EXPECT_EQ(streams().metadata(id)->can_previous, 1);

    t->audio_stream_set_metadata(b, id, "x", "y", "z", 1.0, 0.0, 0, 0, 0, 0, 0);
    expect_fault("audio_stream_set_metadata", "belongs to another plug-in");
    t->audio_stream_set_metadata(a, id, nullptr, "y", "z", 1.0, 0.0, 0, 0, 0, 0, 0);
    expect_fault("audio_stream_set_metadata", "title is null");
    t->audio_stream_set_metadata(a, id, "x", "y", "z", std::nan(""), 0.0, 0, 0, 0, 0, 0);
    expect_fault("audio_stream_set_metadata", "not a finite number");
    t->audio_stream_set_metadata(a, id, "x", "y", "z", 1.0, -1.0, 0, 0, 0, 0, 0);
    expect_fault("audio_stream_set_metadata", "not a finite number");
    std::thread([&] { t->audio_stream_set_metadata(a, id, "x", "y", "z", 1.0, 0.0, 0, 0, 0, 0, 0); }).join();
    expect_fault("audio_stream_set_metadata", "called off the host thread");
    // Of the five faulty calls, only the one with the null title was recorded. The other four left
    // no record.
    EXPECT_EQ(streams().metadata_calls().size(), 3u);  // the null title still reached the record, as ""
    t->audio_stream_destroy(a, id);
    // Destroying the stream leaves its recorded calls in place.
    EXPECT_EQ(streams().metadata_calls().size(), 3u);
}

TEST_F(AudioStreamOpsTest, TheMediaVolumeIsAMasterGainOverEveryStreamAndIsRecorded) {
    KelvaneHost* a = add("alpha");
    KelvaneHost* b = add("beta");
    const KelvaneHostTable* t = a->table;
    EXPECT_FLOAT_EQ(t->get_media_volume(a), 1.0f);
    const uint32_t before = t->audio_stream_create(a, 1);
    t->audio_stream_set_volume(a, before, 0.5f);
    t->set_media_volume(b, 0.25f);  // one volume for the whole host, whoever sets it
    const uint32_t after = t->audio_stream_create(a, 1);
    EXPECT_FLOAT_EQ(t->get_media_volume(a), 0.25f);
    EXPECT_FLOAT_EQ(streams().stream(before)->master_gain(), 0.25f);
    // output_gain is the stream volume times the master gain: 0.5 × 0.25 = 0.125.
    EXPECT_FLOAT_EQ(streams().stream(before)->output_gain(), 0.125f);
    // A stream created after the change takes the current master gain.
    EXPECT_FLOAT_EQ(streams().stream(after)->master_gain(), 0.25f);
    EXPECT_NE(streams().stream(before)->describe().find(", master 0.25"), std::string::npos);

    for (float bad : {1.5f, -0.2f, std::nanf("")}) {
        t->set_media_volume(a, bad);
        expect_fault("set_media_volume", "outside 0..1");
    }
    t->set_media_volume(a, 0.0f);
    // Only accepted values are recorded; the three refused ones leave no trace.
    EXPECT_EQ(streams().media_volume_calls(), (std::vector<float>{0.25f, 0.0f}));
    // With the master at 0, the output is 0 whatever the stream's own volume.
    EXPECT_FLOAT_EQ(streams().stream(after)->output_gain(), 0.0f);
    t->audio_stream_destroy(a, before);
    t->audio_stream_destroy(a, after);
}

TEST_F(AudioStreamOpsTest, MisusedHandlesAndThreadsAreFaults) {
    KelvaneHost* a = add("alpha");
    KelvaneHost* b = add("beta");
    const KelvaneHostTable* t = a->table;
    uint32_t id = t->audio_stream_create(a, 1);
    float x[2] = {0, 0};
    // A write from the wrong plug-in returns 0 and raises a fault that names the stream.
    EXPECT_EQ(t->audio_stream_write(b, id, x, 2), 0);
    expect_fault("audio_stream_write", "audio stream " + std::to_string(id) + " belongs to another plug-in");
    t->audio_stream_start(a, 77);
    expect_fault("audio_stream_start", "unknown audio stream 77");
    EXPECT_EQ(t->audio_stream_write(a, id, nullptr, 2), 0);
    expect_fault("audio_stream_write", "samples null with count 2");
    t->audio_stream_set_volume(a, id, 1.5f);
    expect_fault("audio_stream_set_volume", "outside 0..1");
    std::thread([&] { t->audio_stream_stop(a, id); }).join();
    expect_fault("audio_stream_stop", "called off the host thread");
    t->audio_stream_destroy(a, id);
    t->audio_stream_destroy(a, id);
    // The host tells an id it destroyed apart from one it never made, so a second destroy and any
    // later use name that stream as destroyed.
    expect_fault("audio_stream_destroy", "audio stream " + std::to_string(id) + " destroyed twice");
    t->audio_stream_get_position(a, id);
    expect_fault("audio_stream_get_position", "audio stream " + std::to_string(id) + " was destroyed");
}

}  // namespace
}  // namespace kelvane::devhost
