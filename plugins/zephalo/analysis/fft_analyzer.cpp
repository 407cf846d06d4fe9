#include "zephalo/analysis/fft_analyzer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace kelvane::plugin::zephalo {
namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr int32_t kIdleFadeFrames = 30;

size_t count_of(int32_t n) {
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Four running sums instead of one, so the adds do not wait on each other.
float sum_of(const float* values, size_t count) {
    float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        for (size_t l = 0; l < 4; ++l) lanes[l] += values[i + l];
    }
    for (; i < count; ++i) lanes[0] += values[i];
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

constexpr float kDecibelsPerNeper = 8.685889638065037f;  // 20 / ln(10)

// ln(x) for a positive normal or infinite x, within a couple of float ulps of
// the C library's: the exponent from the bits, a polynomial for the mantissa
// folded into [sqrt(1/2), sqrt(2)). Unlike a library call it inlines, and its
// choices are made on integers, so the loop over the bars runs several at once.
float natural_log(float x) {
    const auto bits = std::bit_cast<uint32_t>(x);
    const uint32_t mantissa = bits & 0x007fffffU;
    const uint32_t fold = mantissa > 0x003504f3U ? 1U : 0U;  // above sqrt(2): halve it
    const float m = std::bit_cast<float>(mantissa | (0x3f800000U - (fold << 23)));
    const auto e = static_cast<float>(static_cast<int32_t>(bits >> 23) - 127 + static_cast<int32_t>(fold));
    const float f = m - 1.0f;
    const float z = f * f;
    float y = 7.0376836292e-2f;
    y = y * f - 1.1514610310e-1f;
    y = y * f + 1.1676998740e-1f;
    y = y * f - 1.2420140846e-1f;
    y = y * f + 1.4249322787e-1f;
    y = y * f - 1.6668057665e-1f;
    y = y * f + 2.0000714765e-1f;
    y = y * f - 2.4999993993e-1f;
    y = y * f + 3.3333331174e-1f;
    y = y * f * z;
    y += -2.12194440e-4f * e;
    y += -0.5f * z;
    return f + y + 0.693359375f * e;
}

// A bar's mean magnitude on the -60..0 dB scale, held to 0..1. A mean that is
// not a number (only an overflowing transform makes one) shows as 0.
float bar_level(float mean) {
    const float x = mean + 1e-10f;
    const float level = std::min(std::max((kDecibelsPerNeper * natural_log(x) + 60.0f) / 60.0f, 0.0f), 1.0f);
    const bool not_a_number = (std::bit_cast<uint32_t>(x) & 0x7fffffffU) > 0x7f800000U;
    return not_a_number ? 0.0f : level;
}

}  // namespace

void FftAnalyzer::configure(const AnalyzerSettings& settings) {
    settings_ = settings;
    fft_ = std::make_unique<RealFft>(settings.fft_size);

    const size_t n = count_of(settings.fft_size);
    window_.assign(n, 0.0f);
    if (n > 1) {
        const auto last = static_cast<float>(n - 1);
        for (size_t i = 0; i < n; ++i) {
            window_[i] = 0.5f * (1.0f - std::cos(kTwoPi * static_cast<float>(i) / last));
        }
    }
    input_.assign(n, 0.0f);
    spectrum_.assign(n / 2 + 1, kiss_fft_cpx{0.0f, 0.0f});

    const size_t bars = count_of(settings.num_bars);
    // Quadratic scale: the low bars share the first bins, the high bars span
    // many. The ranges are worked out in float as the scale is defined, then
    // kept below half (the bin at half is never read).
    const size_t half = n / 2;
    const auto half_f = static_cast<float>(half);
    const auto bars_f = static_cast<float>(bars);
    band_start_.assign(bars, 0);
    band_end_.assign(bars, 0);
    size_t bins_read = 0;
    for (size_t b = 0; b < bars; ++b) {
        const float f0 = static_cast<float>(b) / bars_f;
        const float f1 = static_cast<float>(b + 1) / bars_f;
        const auto lo = static_cast<size_t>(f0 * f0 * half_f);
        const size_t hi = std::max(static_cast<size_t>(f1 * f1 * half_f), lo + 1);
        band_start_[b] = static_cast<uint32_t>(std::min(lo, half));
        band_end_[b] = static_cast<uint32_t>(std::min(hi, half));
        bins_read = std::max(bins_read, static_cast<size_t>(band_end_[b]));
    }
    magnitudes_.assign(bins_read, 0.0f);

    levels_.assign(bars, 0.0f);
    smoothed_.assign(bars, 0.0f);
    peaks_.assign(bars, 0.0f);
    peak_velocity_.assign(bars, 0.0f);
    time_ = 0.0f;
    silent_frames_ = 0;
}

void FftAnalyzer::process(const float* samples, int32_t count, float dt) {
    if (!has_plan()) return;
    // A broken frame clock would otherwise poison the levels and the idle wave's
    // time until the next configure.
    if (!std::isfinite(dt)) dt = 0.0f;

    if (count > 0 && samples != nullptr) {
        window_samples(samples, static_cast<size_t>(count));
        fft_->forward(input_.data(), spectrum_.data());
        compute_bars();
        silent_frames_ = 0;
    } else {
        idle_wave();
    }
    time_ += dt;

    smooth(dt);
}

void FftAnalyzer::smooth(float dt) {
    // Instant rise, exponential fall; a peak left behind falls with constant
    // acceleration and stops at 0. Written as selects, so it vectorises.
    const float fall = 1.0f - std::exp(-dt * settings_.smoothing);
    const float gravity_step = settings_.peak_gravity * dt;
    const size_t bars = levels_.size();
    const float* level = levels_.data();
    float* smoothed = smoothed_.data();
    float* peak = peaks_.data();
    float* velocity = peak_velocity_.data();
    for (size_t j = 0; j < bars; ++j) {
        const float s = level[j] > smoothed[j] ? level[j] : smoothed[j] + (level[j] - smoothed[j]) * fall;
        const bool rises = s > peak[j];
        const float v = velocity[j] + gravity_step;
        const float p = peak[j] - dt * v;
        smoothed[j] = s;
        velocity[j] = rises ? 0.0f : v;
        peak[j] = rises ? s : (p < 0.0f ? 0.0f : p);
    }
}

void FftAnalyzer::idle_wave() {
    silent_frames_ = std::min(silent_frames_ + 1, kIdleFadeFrames);
    const float fade = static_cast<float>(silent_frames_) / static_cast<float>(kIdleFadeFrames);
    const float t = time_;
    const auto bars = static_cast<float>(levels_.size());
    for (size_t j = 0; j < levels_.size(); ++j) {
        const float d = static_cast<float>(j) / bars;
        const float w1 = std::sin(d * 12.56f + t * 1.1f + 1.0f);
        const float w2 = std::sin(t * 0.7f + d * 6.28f);
        const float w3 = std::sin(d * 3.14f + t * 0.4f + 2.5f);
        const float wave = 0.3f * (0.5f * w1 + 0.5f) + 0.5f * (0.5f * w2 + 0.5f) + 0.2f * (0.5f * w3 + 0.5f);
        levels_[j] = fade * (0.06f * wave + 0.02f);
    }
}

void FftAnalyzer::window_samples(const float* samples, size_t count) {
    const size_t n = input_.size();
    // The newest n samples are the last ones; a short read is padded with zeros at the end.
    const size_t start = count > n ? count - n : 0;
    const size_t taken = std::min(n, count - start);
    const float* from = samples + start;
    const float* window = window_.data();
    float* to = input_.data();
    for (size_t i = 0; i < taken; ++i) {
        const float s = from[i];
        // One damaged sample must not blank the spectrum: it counts as silence.
        // (NaN and both infinities fail the test; written so it vectorises.)
        to[i] = window[i] * (std::fabs(s) <= std::numeric_limits<float>::max() ? s : 0.0f);
    }
    std::fill(to + taken, to + n, 0.0f);
}

void FftAnalyzer::compute_bars() {
    const size_t bins = magnitudes_.size();
    const kiss_fft_cpx* spectrum = spectrum_.data();
    float* magnitude = magnitudes_.data();
    for (size_t k = 0; k < bins; ++k) {
        magnitude[k] = std::sqrt(spectrum[k].r * spectrum[k].r + spectrum[k].i * spectrum[k].i);
    }
    const size_t bars = levels_.size();
    float* level = levels_.data();
    for (size_t b = 0; b < bars; ++b) {
        const size_t lo = band_start_[b];
        const size_t used = band_end_[b] - lo;
        level[b] = used > 0 ? sum_of(magnitude + lo, used) / static_cast<float>(used) : 0.0f;
    }
    for (size_t b = 0; b < bars; ++b) level[b] = bar_level(level[b]);
}

}  // namespace kelvane::plugin::zephalo
