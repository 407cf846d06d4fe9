#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "tests/support/counting_allocator.h"
#include "zephalo/analysis/fft_analyzer.h"

namespace kelvane::plugin::zephalo {
namespace {

constexpr double kRate = 48000.0;
constexpr float kFrame = 1.0f / 60.0f;

struct Tone {
    double hz;
    double amplitude;
};

std::vector<float> tones(std::initializer_list<Tone> parts, size_t count) {
    std::vector<float> out(count);
    for (size_t i = 0; i < count; ++i) {
        double v = 0.0;
        for (const Tone& t : parts) v += t.amplitude * std::sin(2.0 * std::numbers::pi * t.hz * double(i) / kRate);
        out[i] = static_cast<float>(v);
    }
    return out;
}

double bin_hz(double bin, int n) {
    return bin * kRate / n;
}

// The levels computed the slow way: the newest n samples, a Hann window and a
// direct DFT in double precision, grouped into bars on the quadratic scale.
std::vector<double> reference_levels(const std::vector<float>& samples, int n, int bars) {
    const size_t count = samples.size();
    const size_t un = static_cast<size_t>(n);
    const size_t start = count > un ? count - un : 0;
    std::vector<double> x(un, 0.0);
    for (size_t i = 0; i < un; ++i) {
        const double w = 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1)));
        const float s = start + i < count ? samples[start + i] : 0.0f;
        x[i] = std::isfinite(s) ? w * static_cast<double>(s) : 0.0;
    }
    const size_t half = un / 2;
    std::vector<double> cos_table(un), sin_table(un);
    for (size_t i = 0; i < un; ++i) {
        cos_table[i] = std::cos(2.0 * std::numbers::pi * double(i) / double(n));
        sin_table[i] = std::sin(2.0 * std::numbers::pi * double(i) / double(n));
    }
    std::vector<double> magnitude(half);
    // The terms of sample i and of sample i + n/2 meet the same twiddle, negated
    // for odd k: X[k] = sum over i < n/2 of (x[i] + (-1)^k x[i + n/2]) W^(ki).
    // Each bin is still summed directly, over the halves folded together
    // first: half the terms, which an unoptimised, sanitized build feels.
    std::vector<double> sum_folded(half), difference_folded(half);
    for (size_t i = 0; i < half; ++i) {
        sum_folded[i] = x[i] + x[i + half];
        difference_folded[i] = x[i] - x[i + half];
    }
    // Plain pointers and a phase that wraps by subtraction: a fraction of the
    // cost of indexing and a division per term.
    const double* cosines = cos_table.data();
    const double* sines = sin_table.data();
    for (size_t k = 0; k < half; ++k) {
        const double* xs = k % 2 == 0 ? sum_folded.data() : difference_folded.data();
        double re = 0.0, im = 0.0;
        size_t phase = 0;
        for (size_t i = 0; i < half; ++i) {
            re += xs[i] * cosines[phase];
            im -= xs[i] * sines[phase];
            phase += k;  // k < n, so one subtraction brings it back below n
            if (phase >= un) phase -= un;
        }
        magnitude[k] = std::sqrt(re * re + im * im);
    }
    std::vector<double> levels(static_cast<size_t>(bars));
    for (int b = 0; b < bars; ++b) {
        // The bin ranges are part of the contract, including their float rounding.
        const float f0 = float(b) / float(bars);
        const float f1 = float(b + 1) / float(bars);
        const size_t lo = static_cast<size_t>(f0 * f0 * float(half));
        const size_t hi = std::max(static_cast<size_t>(f1 * f1 * float(half)), lo + 1);
        double sum = 0.0;
        size_t used = 0;
        for (size_t k = lo; k < hi && k < half; ++k, ++used) sum += magnitude[k];
        const double mean = used ? sum / double(used) : 0.0;
        levels[static_cast<size_t>(b)] = std::clamp((20.0 * std::log10(mean + 1e-10) + 60.0) / 60.0, 0.0, 1.0);
    }
    return levels;
}

FftAnalyzer configured(int n, int bars, float smoothing = 12.0f, float gravity = 2.0f) {
    FftAnalyzer a;
    a.configure({n, bars, smoothing, gravity});
    return a;
}

void process(FftAnalyzer& a, const std::vector<float>& samples, float dt = kFrame) {
    a.process(samples.data(), static_cast<int32_t>(samples.size()), dt);
}

TEST(FftAnalyzer, LevelsMatchADirectDft) {
    struct Case {
        const char* name;
        int n, bars;
        std::vector<float> samples;
    };
    const std::vector<Case> cases = {
        {"2048: on bin 37", 2048, 64, tones({{bin_hz(37, 2048), 0.004}}, 2048)},
        {"2048: between bins 37 and 38", 2048, 64, tones({{bin_hz(37.5, 2048), 0.004}}, 2048)},
        {"2048: 200 Hz + 2 kHz", 2048, 64, tones({{200, 0.003}, {2000, 0.001}}, 2048)},
        {"2048: short read of 100", 2048, 64, tones({{bin_hz(300, 2048), 0.3}}, 100)},
        {"2048: long read keeps the newest", 2048, 64, tones({{bin_hz(90.25, 2048), 0.004}}, 3000)},
        {"8192: on bin 301", 8192, 512, tones({{bin_hz(301, 8192), 0.001}}, 8192)},
        {"8192: between bins 301 and 302", 8192, 512, tones({{bin_hz(301.5, 8192), 0.001}}, 8192)},
        {"8192: 200 Hz + 2 kHz", 8192, 512, tones({{200, 0.0008}, {2000, 0.0004}}, 8192)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FftAnalyzer a = configured(c.n, c.bars);
        process(a, c.samples);
        const std::vector<double> want = reference_levels(c.samples, c.n, c.bars);
        ASSERT_EQ(a.levels().size(), want.size());
        int partial = 0;
        for (size_t b = 0; b < want.size(); ++b) {
            EXPECT_NEAR(a.levels()[b], want[b], 1e-3) << "bar " << b;
            if (want[b] > 0.05 && want[b] < 0.95) ++partial;
        }
        // Levels strictly inside 0..1 are what make the comparison worth anything.
        EXPECT_GE(partial, 1);
    }
}

TEST(FftAnalyzer, FullScaleSineIsOneAndSilenceIsZero) {
    FftAnalyzer a = configured(2048, 64);
    process(a, tones({{bin_hz(64, 2048), 1.0}}, 2048));
    EXPECT_FLOAT_EQ(*std::max_element(a.levels().begin(), a.levels().end()), 1.0f);
    process(a, std::vector<float>(2048, 0.0f));
    for (float l : a.levels()) EXPECT_EQ(l, 0.0f);
}

TEST(FftAnalyzer, OddSizeLeavesThePlanNullAndNothingMoves) {
    FftAnalyzer a = configured(2047, 64);
    EXPECT_FALSE(a.has_plan());
    process(a, tones({{1000, 0.5}}, 2047));
    a.process(nullptr, 0, kFrame);
    EXPECT_EQ(a.time(), 0.0f);
    EXPECT_EQ(a.silent_frames(), 0);
    for (float l : a.smoothed()) EXPECT_EQ(l, 0.0f);
    a.configure({2048, 64, 12.0f, 2.0f});
    EXPECT_TRUE(a.has_plan());
}

TEST(FftAnalyzer, IdleWaveGrowsInOverThirtySilentFramesAndResetsOnSamples) {
    FftAnalyzer a = configured(2048, 64);
    a.process(nullptr, 0, kFrame);
    EXPECT_EQ(a.silent_frames(), 1);
    // Bar 0 at time 0: the three waves at their phase offsets, a thirtieth of full height.
    const double w = 0.3 * (0.5 * std::sin(1.0) + 0.5) + 0.5 * 0.5 + 0.2 * (0.5 * std::sin(2.5) + 0.5);
    EXPECT_NEAR(a.levels()[0], (0.06 * w + 0.02) / 30.0, 1e-6);
    for (float l : a.levels()) {
        EXPECT_GE(l, 0.02f / 30 - 1e-6f);
        EXPECT_LE(l, 0.08f / 30 + 1e-6f);
    }
    for (int i = 1; i < 30; ++i) a.process(nullptr, -5, kFrame);  // a negative count is no samples either
    EXPECT_EQ(a.silent_frames(), 30);
    for (float l : a.levels()) {
        EXPECT_GE(l, 0.02f - 1e-6f);
        EXPECT_LE(l, 0.08f + 1e-6f);
    }
    a.process(nullptr, 0, kFrame);
    EXPECT_EQ(a.silent_frames(), 30);
    EXPECT_NEAR(a.time(), 31 * kFrame, 1e-5);

    process(a, std::vector<float>(2048, 0.0f));
    EXPECT_EQ(a.silent_frames(), 0);
    a.process(nullptr, 0, kFrame);
    EXPECT_EQ(a.silent_frames(), 1);
    for (float l : a.levels()) EXPECT_LE(l, 0.08f / 30 + 1e-6f);
}

TEST(FftAnalyzer, SmoothedLevelsFallAndPeaksDropWithGravity) {
    FftAnalyzer a = configured(2048, 64, 12.0f, 2.0f);
    const std::vector<float> loud = tones({{bin_hz(64, 2048), 1.0}}, 2048);
    const std::vector<float> quiet(2048, 0.0f);
    process(a, loud);
    size_t bar = 0;
    while (bar < 64 && a.levels()[bar] < 1.0f) ++bar;
    ASSERT_LT(bar, 64u);
    EXPECT_EQ(a.smoothed()[bar], 1.0f);  // rises at once
    EXPECT_EQ(a.peaks()[bar], 1.0f);

    // The same level again: smoothed equals the peak, which then starts to fall.
    process(a, loud);
    EXPECT_EQ(a.smoothed()[bar], 1.0f);
    EXPECT_NEAR(a.peaks()[bar], 1.0f - 2.0f * kFrame * kFrame, 1e-6);

    FftAnalyzer b = configured(2048, 64, 12.0f, 2.0f);
    process(b, loud);
    process(b, quiet);
    EXPECT_NEAR(b.smoothed()[bar], 0.8187308f, 1e-5);  // 1 - (1 - exp(-0.2))
    EXPECT_NEAR(b.peaks()[bar], 1.0f - 2.0f * kFrame * kFrame, 1e-6);
    for (int i = 0; i < 300; ++i) {
        process(b, quiet);
        for (float p : b.peaks()) ASSERT_GE(p, 0.0f);
    }
    EXPECT_LT(b.peaks()[bar], 1e-6f);  // down with the smoothed level, which only nears 0

    // With a level that drops to 0 at once the peak lands on 0 and stays there.
    FftAnalyzer c = configured(2048, 64, 1e4f, 2.0f);
    process(c, loud);
    process(c, quiet);
    EXPECT_EQ(c.smoothed()[bar], 0.0f);
    for (int i = 0; i < 90; ++i) {
        process(c, quiet);
        for (float p : c.peaks()) ASSERT_GE(p, 0.0f);
    }
    EXPECT_EQ(c.peaks()[bar], 0.0f);
}

TEST(FftAnalyzer, DamagedSamplesCountAsSilenceAndTheSpectrumRecovers) {
    const std::vector<float> clean = tones({{bin_hz(37.5, 2048), 0.004}}, 2048);
    std::vector<float> damaged = clean;
    std::vector<float> zeroed = clean;
    for (size_t i : {10u, 700u, 1500u}) zeroed[i] = 0.0f;
    damaged[10] = std::numeric_limits<float>::quiet_NaN();
    damaged[700] = std::numeric_limits<float>::infinity();
    damaged[1500] = -std::numeric_limits<float>::infinity();

    FftAnalyzer hit = configured(2048, 64);
    FftAnalyzer reference = configured(2048, 64);
    process(hit, damaged);
    process(reference, zeroed);
    for (size_t b = 0; b < 64; ++b) {
        ASSERT_TRUE(std::isfinite(hit.smoothed()[b])) << "bar " << b;
        EXPECT_EQ(hit.levels()[b], reference.levels()[b]);
    }
    for (int i = 0; i < 3; ++i) {
        process(hit, clean);
        process(reference, clean);
    }
    for (size_t b = 0; b < 64; ++b) {
        EXPECT_EQ(hit.smoothed()[b], reference.smoothed()[b]);
        EXPECT_EQ(hit.peaks()[b], reference.peaks()[b]);
    }
    // A frame clock gone wrong is a frame of no length, not a poisoned state.
    hit.process(clean.data(), 2048, std::numeric_limits<float>::quiet_NaN());
    for (size_t b = 0; b < 64; ++b) ASSERT_TRUE(std::isfinite(hit.smoothed()[b]) && std::isfinite(hit.peaks()[b]));
    EXPECT_TRUE(std::isfinite(hit.time()));
}

TEST(FftAnalyzer, ProcessAllocatesNothing) {
    for (int n : {2048, 8192}) {
        FftAnalyzer a = configured(n, n == 2048 ? 64 : 512);
        const std::vector<float> loud = tones({{200, 0.3}, {2000, 0.2}}, static_cast<size_t>(n) + 100);
        std::vector<float> damaged = loud;
        damaged[5] = std::numeric_limits<float>::quiet_NaN();
        const size_t before = tests::allocation_count();
        process(a, loud);
        a.process(nullptr, 0, kFrame);
        process(a, damaged);
        a.process(loud.data(), 50, kFrame);
        const size_t after = tests::allocation_count();
        EXPECT_EQ(after, before) << "n " << n;
    }
    // The count is live: a plain allocation moves it.
    const size_t before = tests::allocation_count();
    auto probe = std::make_unique<int>(1);
    EXPECT_GT(tests::allocation_count(), before);
}

}  // namespace
}  // namespace kelvane::plugin::zephalo
