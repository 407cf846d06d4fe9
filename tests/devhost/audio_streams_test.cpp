// The stand-in's audio streams: a bounded buffer played by a pretend device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "devhost/audio_streams.h"

namespace kelvane::devhost {
namespace {

// 1000 frames a second, stereo, a 0.1 s buffer: small numbers to reason about.
AudioStreamOptions small(double keep_s = 10.0) {
    AudioStreamOptions o;
    o.rate = 1000;
    o.channels = 2;
    o.buffer_s = 0.1;
    o.keep_s = keep_s;
    return o;
}

std::vector<float> ramp(size_t n, float from = 0.0f) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = from + static_cast<float>(i);
    return v;
}

TEST(AudioStreamTest, AFullBufferRefusesWritesInWholeFrames) {
    AudioStream s(1, 1, small());
    auto data = ramp(300);
    EXPECT_EQ(s.write(data.data(), 300), 200);  // 100 frames fit
    EXPECT_EQ(s.write(data.data(), 2), 0);
    EXPECT_EQ(s.writes_refused(), 1u);
    s.start();
    s.advance_frames(1);
    EXPECT_EQ(s.write(data.data(), 3), 2);  // whole frames only
    EXPECT_EQ(s.buffered_frames(), 100u);
}

TEST(AudioStreamTest, PositionCountsConsumedFramesAndStandsStillWhilePausedOrEmpty) {
    AudioStream s(1, 1, small());
    auto data = ramp(100);
    ASSERT_EQ(s.write(data.data(), 100), 100);  // 50 frames
    EXPECT_EQ(s.advance(0.02), 0u);             // not started: a device plays nothing
    s.start();
    EXPECT_EQ(s.advance(0.02), 20u);
    EXPECT_DOUBLE_EQ(s.position_s(), 0.02);
    s.pause();
    EXPECT_EQ(s.advance(0.5), 0u);
    EXPECT_DOUBLE_EQ(s.position_s(), 0.02);
    s.start();
    EXPECT_EQ(s.advance(0.5), 30u);  // only what was there
    EXPECT_DOUBLE_EQ(s.position_s(), 0.05);
    EXPECT_EQ(s.underrun_frames(), 470u);
    EXPECT_EQ(s.consumed(), data);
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
    s.flush();
    EXPECT_EQ(s.buffered_frames(), 0u);
    EXPECT_EQ(s.state(), AudioStreamState::playing);
}

TEST(AudioStreamTest, KeepsTheLatestConsumedAudioInOrder) {
    AudioStream s(1, 1, small(0.05));  // keeps 50 frames
    s.start();
    float next = 0.0f;
    for (int round = 0; round < 4; ++round) {
        auto data = ramp(80, next);
        next += 80.0f;
        ASSERT_EQ(s.write(data.data(), 80), 80);
        s.advance_frames(40);
    }
    std::vector<float> kept = s.consumed();
    EXPECT_EQ(kept, ramp(100, 220.0f));  // the last 50 frames of 160
}

TEST(AudioStreamTest, RealTimeDevicePlaysOnTheMonotonicClock) {
    AudioStreamOptions o = small();
    o.realtime = true;
    o.buffer_s = 10.0;
    AudioStream s(1, 1, o);
    auto data = ramp(2000);  // 1 s
    ASSERT_EQ(s.write(data.data(), 2000), 2000);
    s.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    double played = s.position_s();
    EXPECT_GT(played, 0.0);
    EXPECT_LT(played, 1.0);
    s.pause();
    double paused_at = s.position_s();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_DOUBLE_EQ(s.position_s(), paused_at);
}

TEST(AudioStreamTest, WritersOnManyThreadsLoseNothing) {
    AudioStream s(1, 1, small());
    s.start();
    constexpr int kWriters = 4, kBlocks = 200;
    std::atomic<int> done{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&] {
            std::vector<float> block(10, 1.0f);
            for (int b = 0; b < kBlocks; ++b) {
                size_t at = 0;
                while (at < block.size()) {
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
    EXPECT_EQ(s.consumed_frames(), static_cast<uint64_t>(kWriters * kBlocks * 5));
}

TEST(AudioStreamsTest, HandlesAreNeverZeroNorReusedAndOutliveDestructionForTheirHolders) {
    AudioStreams streams(small());
    uint32_t a = streams.create(1, "rivulo");
    uint32_t b = streams.create(1, "zephalo");
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    std::shared_ptr<AudioStream> held = streams.find(a);
    ASSERT_TRUE(held);
    EXPECT_TRUE(streams.destroy(a));
    EXPECT_FALSE(streams.find(a));
    EXPECT_TRUE(streams.was_destroyed(a));
    EXPECT_FALSE(streams.destroy(a));
    float x[2] = {0, 0};
    EXPECT_EQ(held->write(x, 2), 2);  // a writer that looked it up first finishes safely
    EXPECT_NE(streams.create(1, "rivulo"), a);
    EXPECT_EQ(streams.of("rivulo").size(), 1u);
    EXPECT_EQ(streams.list().size(), 2u);
    EXPECT_EQ(*streams.owner(b), "zephalo");
    streams.destroy_all_of("zephalo");
    EXPECT_FALSE(streams.owner(b));
}

TEST(AudioStreamsTest, SavesConsumedAudioAsA16BitWavFile) {
    std::string path = testing::TempDir() + "/stream.wav";
    std::vector<float> samples = {0.0f, 0.5f, -0.5f, 1.0f, -2.0f, 0.25f};
    ASSERT_TRUE(write_wav(path, samples, 48000, 2));
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 44u + samples.size() * 2);
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    auto s16 = [&](size_t at) { return static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8); };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(24), 48000u);
    EXPECT_EQ(bytes[22], 2);
    EXPECT_EQ(u32(40), samples.size() * 2);
    EXPECT_EQ(s16(44 + 2), 16384);
    EXPECT_EQ(s16(44 + 6), 32767);
    EXPECT_EQ(s16(44 + 8), -32767);  // clamped
    std::remove(path.c_str());
    EXPECT_FALSE(write_wav("/nonexistent-dir/x.wav", samples, 48000, 2));
}

}  // namespace
}  // namespace kelvane::devhost
