#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "zephalo/analysis/real_fft.h"

namespace kelvane::plugin::zephalo {

// What the analyser copies at configure time; later changes of the
// configuration reach it only through another configure.
struct AnalyzerSettings {
    int32_t fft_size = 2048;
    int32_t num_bars = 64;
    float smoothing = 12.0f;    // per second
    float peak_gravity = 2.0f;  // per second squared
};

// Captured samples to bar levels in 0..1, once per frame: a Hann window over the
// newest fft_size samples, a real FFT, bins grouped into bars on a quadratic
// scale, magnitudes mapped from -60..0 dB, then smoothed with falling peaks.
// Frames without samples show a faint moving wave instead.
class FftAnalyzer {
public:
    // Rebuilds the plan, the window and every array; levels and peaks restart at 0.
    void configure(const AnalyzerSettings& settings);

    // One frame. Allocates nothing. A count of 0 or less (or no samples) shows
    // the idle wave; without a plan nothing changes at all.
    void process(const float* samples, int32_t count, float dt);

    const AnalyzerSettings& settings() const { return settings_; }
    [[nodiscard]] bool has_plan() const { return fft_ && fft_->valid(); }
    int32_t num_bars() const { return static_cast<int32_t>(smoothed_.size()); }
    std::span<const float> levels() const { return levels_; }
    std::span<const float> smoothed() const { return smoothed_; }
    std::span<const float> peaks() const { return peaks_; }
    float time() const { return time_; }
    int32_t silent_frames() const { return silent_frames_; }

private:
    void window_samples(const float* samples, size_t count);
    void compute_bars();
    void idle_wave();
    void smooth(float dt);

    AnalyzerSettings settings_;
    std::unique_ptr<RealFft> fft_;
    std::vector<float> window_;
    std::vector<float> input_;
    std::vector<kiss_fft_cpx> spectrum_;
    // Bins [band_start_[b], band_end_[b]) make bar b; worked out once per configure.
    std::vector<uint32_t> band_start_;
    std::vector<uint32_t> band_end_;
    std::vector<float> magnitudes_;  // the bins any bar reads
    std::vector<float> levels_;
    std::vector<float> smoothed_;
    std::vector<float> peaks_;
    std::vector<float> peak_velocity_;
    float time_ = 0.0f;
    int32_t silent_frames_ = 0;
};

}  // namespace kelvane::plugin::zephalo
