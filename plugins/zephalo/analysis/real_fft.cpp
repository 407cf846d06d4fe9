#include "zephalo/analysis/real_fft.h"

namespace kelvane::plugin::zephalo {

RealFft::RealFft(int32_t n) : n_(n) {
    // The library rejects odd lengths itself, but says so on standard error.
    if (n >= 2 && n % 2 == 0) plan_ = kiss_fftr_alloc(n, 0, nullptr, nullptr);
}

RealFft::~RealFft() {
    if (plan_) kiss_fftr_free(plan_);
}

void RealFft::forward(const float* input, kiss_fft_cpx* spectrum) const {
    if (plan_) kiss_fftr(plan_, input, spectrum);
}

}  // namespace kelvane::plugin::zephalo
