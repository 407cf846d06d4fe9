#include "zephalo/analysis/fft_analyzer.h"

#include <algorithm>
#include <cmath>

namespace kelvane::plugin::zephalo {
namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr int32_t kIdleFadeFrames = 30;

// NaN fails both comparisons and lands on 0, so it cannot reach the smoothing,
// which would otherwise carry it forward for good.
float unit_clamp(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

size_t count_of(int32_t n) {
    return n > 0 ? static_cast<size_t>(n) : 0;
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
        const size_t n = input_.size();
        const size_t available = static_cast<size_t>(count);
        const size_t start = available > n ? available - n : 0;
        for (size_t i = 0; i < n; ++i) {
            float s = start + i < available ? samples[start + i] : 0.0f;
            // One damaged sample must not blank the spectrum: it counts as silence.
            if (!std::isfinite(s)) s = 0.0f;
            input_[i] = window_[i] * s;
        }
        fft_->forward(input_.data(), spectrum_.data());
        compute_bars();
        silent_frames_ = 0;
    } else {
        idle_wave();
    }
    time_ += dt;

    const float k = std::exp(-dt * settings_.smoothing);
    for (size_t j = 0; j < levels_.size(); ++j) {
        if (levels_[j] > smoothed_[j]) {
            smoothed_[j] = levels_[j];
        } else {
            smoothed_[j] += (levels_[j] - smoothed_[j]) * (1.0f - k);
        }
        if (smoothed_[j] > peaks_[j]) {
            peaks_[j] = smoothed_[j];
            peak_velocity_[j] = 0.0f;
        } else {
            peak_velocity_[j] += settings_.peak_gravity * dt;
            peaks_[j] -= dt * peak_velocity_[j];
            if (peaks_[j] < 0.0f) peaks_[j] = 0.0f;
        }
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

void FftAnalyzer::compute_bars() {
    const size_t bars = levels_.size();
    const size_t half = input_.size() / 2;
    const auto half_f = static_cast<float>(half);
    const auto bars_f = static_cast<float>(bars);
    for (size_t b = 0; b < bars; ++b) {
        // Quadratic scale: the low bars share the first bins, the high bars span many.
        const float f0 = static_cast<float>(b) / bars_f;
        const float f1 = static_cast<float>(b + 1) / bars_f;
        const auto lo = static_cast<size_t>(f0 * f0 * half_f);
        const size_t hi = std::max(static_cast<size_t>(f1 * f1 * half_f), lo + 1);
        float sum = 0.0f;
        size_t used = 0;
        for (size_t k = lo; k < hi && k < half; ++k) {
            const kiss_fft_cpx& c = spectrum_[k];
            sum += std::sqrt(c.r * c.r + c.i * c.i);
            ++used;
        }
        const float mean = used > 0 ? sum / static_cast<float>(used) : 0.0f;
        levels_[b] = unit_clamp((20.0f * std::log10(mean + 1e-10f) + 60.0f) / 60.0f);
    }
}

}  // namespace kelvane::plugin::zephalo
