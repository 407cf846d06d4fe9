// One analyser frame against the bare KISS FFT real transform of the same
// size on the same buffer, timed side by side in one run. The "ratio" counter
// is analyser time over bare transform time: what windowing, bar grouping and
// smoothing add to the transform itself. "vs_bare" is the other way round,
// the analyser's speed as a fraction of the bare transform's (1 would be no
// cost at all around it), from the thread's processor time over batches of
// frames, median batch of each, so the other work of a busy machine does not
// count.

#include <benchmark/benchmark.h>
#include <kiss_fftr.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "tests/support/bench_clock.h"
#include "zephalo/analysis/fft_analyzer.h"

namespace {

using kelvane::bench::Clock;
using kelvane::bench::seconds;
using kelvane::plugin::zephalo::FftAnalyzer;

// Processor time of this thread: what a busy machine's other work does not add to.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Frames per processor-time batch, so the clock's own cost stays small.
constexpr int kBatch = 16;

double median(std::vector<double>& values) {
    if (values.empty()) return 0.0;
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

void BM_AnalyzerFrame(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const auto bars = static_cast<int32_t>(state.range(1));
    std::vector<float> samples(static_cast<size_t>(n));
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto t = static_cast<float>(i) / 48000.0f;
        samples[i] = 0.3f * std::sin(6.2831855f * 200.0f * t) + 0.2f * std::sin(6.2831855f * 2000.0f * t);
    }
    FftAnalyzer analyzer;
    analyzer.configure({n, bars, 12.0f, 2.0f});
    kiss_fftr_cfg plan = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    std::vector<kiss_fft_cpx> spectrum(static_cast<size_t>(n / 2 + 1));
    double analyzer_s = 0;
    double bare_s = 0;
    std::vector<double> analyzer_batches, bare_batches;
    for (auto _ : state) {
        const double c0 = thread_seconds();
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) analyzer.process(samples.data(), n, 1.0f / 60.0f);
        const auto t1 = Clock::now();
        const double c1 = thread_seconds();
        for (int i = 0; i < kBatch; ++i) kiss_fftr(plan, samples.data(), spectrum.data());
        const auto t2 = Clock::now();
        const double c2 = thread_seconds();
        benchmark::DoNotOptimize(analyzer.smoothed().data());
        benchmark::DoNotOptimize(spectrum.data());
        analyzer_s += seconds(t1 - t0);
        bare_s += seconds(t2 - t1);
        analyzer_batches.push_back(c1 - c0);
        bare_batches.push_back(c2 - c1);
        state.SetIterationTime(seconds(t1 - t0) / kBatch);
    }
    kiss_fftr_free(plan);
    state.counters["ratio"] = bare_s > 0 ? analyzer_s / bare_s : 0.0;
    state.counters["bare_us"] = bare_s / static_cast<double>(state.iterations() * kBatch) * 1e6;
    const double analyzer_median = median(analyzer_batches);
    state.counters["vs_bare"] = analyzer_median > 0 ? median(bare_batches) / analyzer_median : 0.0;
}

BENCHMARK(BM_AnalyzerFrame)->Args({2048, 64})->Args({8192, 512})->UseManualTime();

}  // namespace
