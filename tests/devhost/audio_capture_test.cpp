// The host's audio capture: the source made from the frame clock, what reads
// hand over, the answers a test can force, and the strict checks.
#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

#include "devhost/host_fixture.h"
#include "devhost/services/audio_capture.h"

namespace kelvane::devhost::testing {
namespace {

using ::testing::ElementsAre;

// Every helper that goes through t() needs h_ set first, either by open_started or by a test
// assigning the result of add itself.
class AudioCaptureTest : public DevhostTest {
protected:
    // Registers a plug-in with no callbacks under the given name. If the roster refuses, it
    // records a test failure carrying the roster's error and returns null.
    KelvaneHost* add(const char* name) {
        PluginOptions o;
        o.name = name;
        std::string error;
        Plugin* p = host().roster().add(&kNoCallbacks, o, &error);
        EXPECT_NE(p, nullptr) << error;
        return p ? p->host_object() : nullptr;
    }
    AudioCapture& capture() { return host().service<AudioCapture>(); }

    // Opens and starts a capture of a fresh plug-in "alpha".
    uint32_t open_started() {
        h_ = add("alpha");
        const uint32_t id = t().audio_capture_open(h_);
        t().audio_capture_start(h_, id);
        return id;
    }
    // The buffer starts filled with -9.0 so untouched slots stand out. It is then cut to the
    // returned count, capped at capacity, and emptied when the count is zero or negative, so a
    // forced count like 1 << 20 never grows it past capacity.
    std::vector<float> read(uint32_t id, uint64_t capacity) {
        std::vector<float> buffer(capacity, -9.0f);
        const int64_t n = t().audio_capture_read(h_, id, buffer.data(), capacity);
        buffer.resize(n > 0 ? std::min<size_t>(static_cast<size_t>(n), capacity) : 0);
        return buffer;
    }
    const KelvaneHostTable& t() { return *h_->table; }

    KelvaneHost* h_ = nullptr;
};

// Sample n of the sine since the source was set.
float sine_at(int64_t n, double hz, float amplitude) {
    // The sample rate is 48000 per second, so 10 ms of frame time gives 480 samples. Sample 0 is
    // always 0 whatever the frequency.
    return amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / 48000.0));
}

void expect_sine(const std::vector<float>& got, int64_t first, double hz, float amplitude) {
    for (size_t i = 0; i < got.size(); ++i) {
        // The tolerance leaves room for float rounding between the source and this double-based
        // reference.
        ASSERT_NEAR(got[i], sine_at(first + static_cast<int64_t>(i), hz, amplitude), 2e-5f) << "sample " << i;
    }
}

TEST_F(AudioCaptureTest, ASineIsMadeAt48kHzFromTheFrameClockWithItsPhaseRunningOn) {
    capture().set_source(CaptureSource::sine(440.0, 0.25f));
    const uint32_t id = open_started();
    host().frames().run(0.01);
    std::vector<float> first = read(id, 4096);
    // One frame of 0.01 s at 48000 Hz gives 480 samples.
    ASSERT_EQ(first.size(), 480u);
    expect_sine(first, 0, 440.0, 0.25f);

    // Reads hand over the newest samples kept, newest last, as many as fit.
    host().frames().run(0.01);
    std::vector<float> both = read(id, 4096);
    // The earlier 480 samples come back again with the new 480, still starting at sample 0,
    // because a read returns kept samples and not only the unread ones.
    ASSERT_EQ(both.size(), 960u);
    expect_sine(both, 0, 440.0, 0.25f);
    host().frames().run(2, 0.05);
    std::vector<float> newest = read(id, 100);
    ASSERT_EQ(newest.size(), 100u);
    // Two frames of 0.05 s add 4800 samples to the 960 already kept. A capacity of 100 therefore
    // starts at sample 960 + 4800 - 100 = 5660.
    expect_sine(newest, 960 + 4800 - 100, 440.0, 0.25f);
    t().audio_capture_close(h_, id);
}

TEST_F(AudioCaptureTest, AReadWithNothingNewSinceThePreviousOneGetsNothing) {
    capture().set_source(CaptureSource::sine(1000.0));
    const uint32_t id = open_started();
    host().frames().run(0.02);
    // 0.02 s gives 960 samples.
    EXPECT_EQ(read(id, 4096).size(), 960u);
    EXPECT_EQ(read(id, 4096).size(), 0u);
    host().frames().run(0.0);  // a frame that took no time made nothing either
    EXPECT_EQ(read(id, 4096).size(), 0u);
    t().audio_capture_close(h_, id);
}

TEST_F(AudioCaptureTest, SilenceAndAStoppedCaptureDeliverNothing) {
    const uint32_t id = open_started();  // silence unless told
    // With the default silence, three frames leave nothing to read.
    host().frames().run(3, 0.05);
    EXPECT_EQ(read(id, 4096).size(), 0u);

    capture().set_source(CaptureSource::sine(1000.0));
    host().frames().run(0.05);
    // Only the 0.05 s after the source change counts: 2400 samples. The earlier silent frames add
    // none.
    EXPECT_EQ(read(id, 4096).size(), 2400u);
    t().audio_capture_stop(h_, id);
    host().frames().run(0.05);
    EXPECT_EQ(read(id, 4096).size(), 0u);
    // Started again, it hands over only what it heard since.
    t().audio_capture_start(h_, id);
    host().frames().run(0.01);
    // Only the 480 samples since the restart come back, not the 2400 kept from before the stop.
    EXPECT_EQ(read(id, 4096).size(), 480u);
    t().audio_capture_close(h_, id);
}

TEST_F(AudioCaptureTest, ForcedAnswersAndAFaultyCountReachTheReaderInOrder) {
    capture().set_source(CaptureSource::sine(1000.0));
    const uint32_t id = open_started();
    // Forced answers are queued and used one per read, in the order queued.
    capture().queue_read(CaptureRead::none());
    capture().queue_read(CaptureRead::short_of(10));
    capture().queue_read(CaptureRead::given({std::numeric_limits<float>::quiet_NaN(), 1.0f, 2.0f}));
    host().frames().run(0.01);
    // The first answer, none, gives an empty read even though 480 samples exist.
    EXPECT_TRUE(read(id, 4096).empty());
    host().frames().run(0.01);
    std::vector<float> short_read = read(id, 4096);
    ASSERT_EQ(short_read.size(), 10u);
    // With 960 samples kept, the ten newest begin at 950. The amplitude 0.5 is the default for
    // sine(1000.0), as the parse cases show.
    expect_sine(short_read, 950, 1000.0, 0.5f);
    // Three values are given but the capacity is 2, so the newest two survive and the leading NaN
    // is dropped. This third forced answer needs no new frame.
    std::vector<float> given = read(id, 2);  // the newest that fit
    EXPECT_THAT(given, ElementsAre(1.0f, 2.0f));

    // A reported count replaces read's return value while the buffer is still written. Passing
    // nullopt later turns this off.
    capture().report_count(1 << 20);
    host().frames().run(0.01);
    std::vector<float> buffer(64, -9.0f);
    // The raw call is used because the read helper would clamp the count.
    EXPECT_EQ(t().audio_capture_read(h_, id, buffer.data(), buffer.size()), 1 << 20);
    capture().report_count(-5);
    host().frames().run(0.01);
    EXPECT_EQ(t().audio_capture_read(h_, id, buffer.data(), buffer.size()), -5);
    capture().report_count(std::nullopt);
    t().audio_capture_close(h_, id);

    // Each log line is the operation, id, capacity and result. Forced counts add how many floats
    // were actually written.
    EXPECT_THAT(capture().call_lines(),
                ElementsAre("open -> 1", "start 1", "read 1 4096 -> 0", "read 1 4096 -> 10", "read 1 2 -> 2",
                            "read 1 64 -> 1048576 (wrote 64)", "read 1 64 -> -5 (wrote 64)", "close 1"));
}

TEST_F(AudioCaptureTest, ARefusedOpenGivesNoId) {
    h_ = add("alpha");
    capture().refuse_open(true);
    // An id of 0 means the open was refused. The log records it, and alpha owns no capture
    // afterwards.
    EXPECT_EQ(t().audio_capture_open(h_), 0u);
    EXPECT_THAT(capture().call_lines(), ElementsAre("open -> 0"));
    EXPECT_EQ(capture().count_owned_by(host().roster().find("alpha")), 0u);
}

TEST_F(AudioCaptureTest, WrongIdsSecondClosesOffThreadCallsAndLeftCapturesAreFaults) {
    const uint32_t id = open_started();
    KelvaneHost* other = add("beta");
    std::vector<float> buffer(16);
    // Id 77 was never opened.
    t().audio_capture_read(h_, 77, buffer.data(), buffer.size());
    expect_fault("audio_capture_read", "unknown capture 77");
    // The id belongs to alpha but is used through beta's host object.
    t().audio_capture_stop(other, id);
    expect_fault("audio_capture_stop", "capture 1 belongs to another plug-in");
    t().audio_capture_read(h_, id, nullptr, 16);
    expect_fault("audio_capture_read", "null buffer with capacity 16");
    // A call from another thread is a fault even with a valid id and buffer.
    std::thread worker([&] { t().audio_capture_read(h_, id, buffer.data(), buffer.size()); });
    worker.join();
    expect_fault("audio_capture_read", "off the host thread");

    t().audio_capture_close(h_, id);  // without a stop: allowed
    // A closed id stays known, so the fault names it as closed rather than unknown.
    t().audio_capture_close(h_, id);
    expect_fault("audio_capture_close", "capture 1 was closed");
    t().audio_capture_start(h_, id);
    expect_fault("audio_capture_start", "capture 1 was closed");

    const uint32_t left = t().audio_capture_open(other);
    // Beta's capture is left open, so unloading beta reports it under audio_capture_close.
    host().roster().unload(*host().roster().find("beta"));
    expect_fault("audio_capture_close", "capture " + std::to_string(left) + " never closed");
}

TEST_F(AudioCaptureTest, SourcesAreReadFromText) {
    struct Case {
        const char* text;
        std::optional<std::string> source;  // describe() of it; none for an error
    };
    // Bare "sine" takes 1000 Hz and amplitude 0.5. A zero frequency, 24000 Hz (half the 48 kHz
    // rate), amplitude 1.5, an empty trailing field and a missing colon are all refused.
    const Case cases[] = {
        {"silence", "silence"},
        {"sine", "sine 1000 Hz amplitude 0.5"},
        {"sine:440", "sine 440 Hz amplitude 0.5"},
        {"sine:97.5:0.25", "sine 97.5 Hz amplitude 0.25"},
        {"sine:0", std::nullopt},
        {"sine:24000", std::nullopt},
        {"sine:abc", std::nullopt},
        {"sine:440:1.5", std::nullopt},
        {"sine:440:", std::nullopt},
        {"sine440", std::nullopt},
        {"noise", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        std::string error;
        std::optional<CaptureSource> got = parse_capture_source(c.text, &error);
        EXPECT_EQ(got ? std::optional<std::string>(describe(*got)) : std::nullopt, c.source) << c.text;
        // The error text is filled exactly when parsing fails.
        EXPECT_EQ(error.empty(), c.source.has_value()) << c.text;
    }
}

}  // namespace
}  // namespace kelvane::devhost::testing
