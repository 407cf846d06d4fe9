#pragma once
#include <kiss_fftr.h>

#include <cstdint>

namespace kelvane::plugin::zephalo {

// One plan of KISS FFT's real-input transform: forward, unscaled.
class RealFft {
public:
    // The plan stays null for a length the library refuses (odd, or below 2).
    explicit RealFft(int32_t n);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    int32_t n() const { return n_; }
    [[nodiscard]] bool valid() const { return plan_ != nullptr; }

    // n real inputs to n / 2 + 1 complex outputs; does nothing without a plan.
    void forward(const float* input, kiss_fft_cpx* spectrum) const;

private:
    int32_t n_;
    kiss_fftr_cfg plan_ = nullptr;
};

}  // namespace kelvane::plugin::zephalo
