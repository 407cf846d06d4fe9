// The analyser's frame keeps its tables (window, bar bands) and runs its loops
// several values at a time; what it shows must stay what the plain frame
// shows: the straightforward float steps, one bin and one bar at a time,
// written out here as the measure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include <kiss_fftr.h>

#include "zephalo/analysis/fft_analyzer.h"

namespace kelvane::plugin::zephalo {
namespace {

// The frame done plainly: every value computed where it is used.
class PlainFrame {
public:
    // The window rises from 0 at i = 0 to 1 midway and back to about 0 at i = n - 1; n must be at
    // least 2, since n_ - 1 is the divisor.
    PlainFrame(int32_t n, int32_t bars, float smoothing, float gravity)
        : n_(static_cast<size_t>(n)), smoothing_(smoothing), gravity_(gravity) {
        plan_ = kiss_fftr_alloc(n, 0, nullptr, nullptr);
        window_.resize(n_);
        for (size_t i = 0; i < n_; ++i) {
            window_[i] = 0.5f * (1.0f - std::cos(6.2831855f * static_cast<float>(i) / static_cast<float>(n_ - 1)));
        }
        input_.assign(n_, 0.0f);
        // kiss_fftr turns n real samples into n / 2 + 1 complex bins, from 0 up to the Nyquist
        // bin.
        spectrum_.assign(n_ / 2 + 1, kiss_fft_cpx{0.0f, 0.0f});
        const auto b = static_cast<size_t>(bars);
        levels.assign(b, 0.0f);
        smoothed.assign(b, 0.0f);
        peaks.assign(b, 0.0f);
        velocity_.assign(b, 0.0f);
    }
    ~PlainFrame() { kiss_fftr_free(plan_); }
    PlainFrame(const PlainFrame&) = delete;
    PlainFrame& operator=(const PlainFrame&) = delete;

    void process(const float* samples, int32_t count, float dt) {
        if (count > 0 && samples != nullptr) {
            const auto available = static_cast<size_t>(count);
            // More samples than n keep only the last n, so a read of 3n starts at 2n; fewer leave
            // the end zero, so 86 samples into n = 256 fill 86 slots and then 170 zeros.
            const size_t start = available > n_ ? available - n_ : 0;
            for (size_t i = 0; i < n_; ++i) {
                float s = start + i < available ? samples[start + i] : 0.0f;
                // Non-finite samples become 0 before the transform, so one NaN or infinity cannot
                // spread into every bin.
                if (!std::isfinite(s)) s = 0.0f;
                input_[i] = window_[i] * s;
            }
            kiss_fftr(plan_, input_.data(), spectrum_.data());
            bars();
            // A frame with samples resets silent_, so the idle fade starts again from nothing.
            silent_ = 0;
        } else {
            idle();
        }
        time_ += dt;
        // With dt 1/60 and smoothing 12, k = exp(-0.2) ≈ 0.819, so a falling bar closes about 18%
        // of its gap per frame while a rising one jumps at once.
        const float k = std::exp(-dt * smoothing_);
        for (size_t j = 0; j < levels.size(); ++j) {
            if (levels[j] > smoothed[j]) {
                smoothed[j] = levels[j];
            } else {
                smoothed[j] += (levels[j] - smoothed[j]) * (1.0f - k);
            }
            if (smoothed[j] > peaks[j]) {
                peaks[j] = smoothed[j];
                velocity_[j] = 0.0f;
            } else {
                // A peak above its bar falls with growing speed: gravity 2 and dt 1/60 give
                // velocity 1/30 after one frame and a drop of about 0.00056; it never goes below
                // 0.
                velocity_[j] += gravity_ * dt;
                peaks[j] -= dt * velocity_[j];
                if (peaks[j] < 0.0f) peaks[j] = 0.0f;
            }
        }
    }

    std::vector<float> levels, smoothed, peaks;

private:
    // Bar b covers bins from (b/B)² · half up to ((b+1)/B)² · half, at least one bin wide, so low
    // bars are narrow and high ones wide. With n 2048 (half 1024) and 64 bars, bar 0 is bin 0
    // alone and bar 63 covers bins 992 to 1023; with more bars than bins, many bars fall on the
    // same bin.
    void bars() {
        const size_t half = n_ / 2;
        const auto count = static_cast<float>(levels.size());
        for (size_t b = 0; b < levels.size(); ++b) {
            const float f0 = static_cast<float>(b) / count;
            const float f1 = static_cast<float>(b + 1) / count;
            const auto lo = static_cast<size_t>(f0 * f0 * static_cast<float>(half));
            const size_t hi = std::max(static_cast<size_t>(f1 * f1 * static_cast<float>(half)), lo + 1);
            float sum = 0.0f;
            size_t used = 0;
            for (size_t k = lo; k < hi && k < half; ++k, ++used) {
                sum += std::sqrt(spectrum_[k].r * spectrum_[k].r + spectrum_[k].i * spectrum_[k].i);
            }
            const float mean = used > 0 ? sum / static_cast<float>(used) : 0.0f;
            // The mean magnitude becomes decibels mapped so that -60 dB is 0 and 0 dB is 1, then
            // clamped: a mean of 0.1 is -20 dB, level 40/60 ≈ 0.667; the 1e-10 keeps the log
            // finite for a silent band.
            const float level = (20.0f * std::log10(mean + 1e-10f) + 60.0f) / 60.0f;
            levels[b] = level > 0.0f ? (level < 1.0f ? level : 1.0f) : 0.0f;
        }
    }

    void idle() {
        // silent_ stops at 30, so the idle wave fades in over 30 frames and then holds; the three
        // weights sum to 1 and each sine is shifted into 0 to 1, so a fully faded-in level stays
        // within 0.02 to 0.08.
        silent_ = std::min(silent_ + 1, 30);
        const float fade = static_cast<float>(silent_) / 30.0f;
        const auto count = static_cast<float>(levels.size());
        for (size_t j = 0; j < levels.size(); ++j) {
            const float d = static_cast<float>(j) / count;
            const float w1 = std::sin(d * 12.56f + time_ * 1.1f + 1.0f);
            const float w2 = std::sin(time_ * 0.7f + d * 6.28f);
            const float w3 = std::sin(d * 3.14f + time_ * 0.4f + 2.5f);
            const float wave = 0.3f * (0.5f * w1 + 0.5f) + 0.5f * (0.5f * w2 + 0.5f) + 0.2f * (0.5f * w3 + 0.5f);
            levels[j] = fade * (0.06f * wave + 0.02f);
        }
    }

    size_t n_;
    float smoothing_, gravity_;
    kiss_fftr_cfg plan_ = nullptr;
    std::vector<float> window_, input_;
    std::vector<kiss_fft_cpx> spectrum_;
    std::vector<float> velocity_;
    float time_ = 0.0f;
    int32_t silent_ = 0;
};

// Samples of tones, noise and damage, `count` long.
std::vector<float> signal(const std::string& kind, size_t count) {
    std::vector<float> out(count, 0.0f);
    // The generator restarts from the same seed on each call, so equal kind and count give equal
    // samples; white spans -1 up to just under 1, taken from the top 24 bits.
    uint32_t noise = 12345;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        noise = noise * 1664525U + 1013904223U;
        const float white = static_cast<float>(noise >> 8) / 8388608.0f - 1.0f;
        if (kind == "tones") {
            out[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 200 * t) +
                                        0.2 * std::sin(2 * std::numbers::pi * 2000 * t));
        } else if (kind == "full scale") {
            out[i] = static_cast<float>(std::sin(2 * std::numbers::pi * 1500 * t));
        } else if (kind == "quiet noise") {
            out[i] = 1e-4f * white;
        } else if (kind == "noise") {
            out[i] = white;
        } else if (kind == "damaged") {
            out[i] = i % 97 == 0   ? std::numeric_limits<float>::quiet_NaN()
                     : i % 89 == 0 ? std::numeric_limits<float>::infinity()
                     : i % 83 == 0 ? -std::numeric_limits<float>::infinity()
                                   : 0.5f * white;
        }
    }
    return out;
}

// A failed ASSERT here leaves only this helper, so the test goes on to its next check; the
// tolerance is absolute, 1e-5.
void expect_near_all(const std::vector<float>& want, std::span<const float> got, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(got[i], want[i], 1e-5f) << what << " bar " << i;
}

TEST(AnalyzerFrame, ShowsWhatThePlainFrameShowsForEverySizeSignalAndReadLength) {
    struct Size {
        int32_t n, bars;
    };
    // Few bars, the defaults, bars that are not a power of two, more bars than bins, the largest.
    const Size sizes[] = {{256, 4}, {2048, 64}, {2048, 100}, {512, 512}, {8192, 512}};
    const char* kinds[] = {"tones", "full scale", "quiet noise", "noise", "damaged", "silence"};
    for (const Size& size : sizes) {
        for (const char* kind : kinds) {
            const auto n = static_cast<size_t>(size.n);
            // A full read, a short one (padded), a long one (its end), then no samples (the idle wave).
            const std::vector<size_t> reads = {n, n / 3 + 1, 3 * n, 0, n};
            FftAnalyzer analyzer;
            // The analyser gets the same size, bar count, smoothing and gravity as the plain
            // frame, and both see the same samples and dt each frame.
            analyzer.configure({size.n, size.bars, 12.0f, 2.0f});
            PlainFrame plain(size.n, size.bars, 12.0f, 2.0f);
            for (size_t frame = 0; frame < reads.size(); ++frame) {
                // A read of 0 yields an empty vector, so count is 0 and the plain frame takes its
                // idle path.
                const std::vector<float> samples = std::string(kind) == "silence"
                                                       ? std::vector<float>(reads[frame], 0.0f)
                                                       : signal(kind, reads[frame]);
                const auto count = static_cast<int32_t>(samples.size());
                analyzer.process(samples.data(), count, 1.0f / 60.0f);
                plain.process(samples.data(), count, 1.0f / 60.0f);
                const std::string what = std::to_string(size.n) + "/" + std::to_string(size.bars) + " " + kind +
                                         " frame " + std::to_string(frame);
                expect_near_all(plain.levels, analyzer.levels(), what + " levels");
                expect_near_all(plain.smoothed, analyzer.smoothed(), what + " smoothed");
                expect_near_all(plain.peaks, analyzer.peaks(), what + " peaks");
            }
        }
    }
}

}  // namespace
}  // namespace kelvane::plugin::zephalo
