// The stand-in host with a panel of many widgets: tallyo showing a log of
// N lines makes one label per line. Measured in the same run, so the results
// read as ratios that do not depend on the machine:
//   opening   the panel (and the frame after it) at 25k, 50k and 100k lines, as the cost per line at
//             100k over the cost per line at 25k (1.0 is linear);
//   idle      a frame in which nothing changes with 100k lines shown, over
//             the same frame with 100 lines shown (each the fastest of a few runs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devhost/core/host.h"
#include "devhost/ops/service_catalogue.h"
#include "nlohmann/json.hpp"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using kelvane::devhost::ConfigStore;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A log of `lines` lines of mixed levels in `dir`.
std::string write_log(const kelvane::test_support::TempDir& dir, size_t lines) {
    const std::string path = dir.file("log-" + std::to_string(lines) + ".log");
    std::ofstream out(path, std::ios::binary);
    static const char* const kLevels[] = {"INFO", "DEBUG", "WARN", "ERROR"};
    char line[128];
    for (size_t n = 0; n < lines; ++n) {
        const int len = std::snprintf(line, sizeof line, "2024-05-01 12:00:%02zu.%03zu %s [devhost] request %zu done\n",
                                      n / 1000 % 60, n % 1000, kLevels[n % 4], n);
        out.write(line, len);
    }
    return path;
}

// A host with GL (so every frame also paints the shown canvases, as the
// program does) and tallyo loaded on `log`.
struct Stage {
    std::unique_ptr<kelvane::devhost::Host> host;
    kelvane::devhost::Plugin* tallyo = nullptr;

    explicit Stage(const std::string& log) {
        kelvane::devhost::HostOptions o;
        o.echo_faults = true;
        host = std::make_unique<kelvane::devhost::Host>(kelvane::devhost::service_catalogue(), o);
        host->service<ConfigStore>().write("tallyo", nlohmann::json{{"file", log}}.dump(), kConfigReplace);
        tallyo = host->roster().load(TALLYO_PLUGIN_PATH);
    }
    bool ok() const { return tallyo != nullptr && host->gl().context() != nullptr && host->faults().count() == 0; }
    // Seconds from create_panel to the end of the frame after it (where a
    // plug-in finishes what it put off), -1 when it failed.
    double open_panel() {
        const Clock::time_point start = Clock::now();
        const auto result = host->calls().create_panel(*tallyo);
        host->frames().run(1.0 / 60.0);
        const double took = seconds_since(start);
        return result && *result == 0 ? took : -1;
    }
    // Average seconds of `count` frames of 1/60 s.
    double frames(int count) {
        const Clock::time_point start = Clock::now();
        host->frames().run(count, 1.0 / 60.0);
        return seconds_since(start) / count;
    }
};

kelvane::test_support::TempDir& logs_dir() {
    static kelvane::test_support::TempDir dir("devhost-panel-bench");
    return dir;
}

const std::string& log_of(size_t lines) {
    static std::vector<std::pair<size_t, std::string>> made;
    for (const auto& [n, path] : made) {
        if (n == lines) return path;
    }
    made.emplace_back(lines, write_log(logs_dir(), lines));
    return made.back().second;
}

void BM_OpenPanel(benchmark::State& state) {
    const size_t sizes[] = {25000, 50000, 100000};
    double per_line[3] = {0, 0, 0};
    for (auto _ : state) {
        double total = 0;
        for (size_t i = 0; i < 3; ++i) {
            Stage stage(log_of(sizes[i]));
            const double took = stage.ok() ? stage.open_panel() : -1;
            if (took < 0 || !stage.ok()) {
                state.SkipWithError("the panel did not open cleanly");
                return;
            }
            per_line[i] += took / static_cast<double>(sizes[i]);
            total += took;
        }
        state.SetIterationTime(total);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["us_per_line_25k"] = per_line[0] / n * 1e6;
    state.counters["us_per_line_50k"] = per_line[1] / n * 1e6;
    state.counters["us_per_line_100k"] = per_line[2] / n * 1e6;
    state.counters["x_linear_100k_vs_25k"] = per_line[2] / per_line[0];
}
BENCHMARK(BM_OpenPanel)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Average seconds of an idle frame with tallyo showing `lines` lines; -1
// when the panel did not open cleanly. One stage at a time: the plug-in
// library, loaded once per process, keeps one monitor. A run of idle frames
// lasts well under a millisecond, so one preemption on a busy machine would
// outweigh it: the fastest of several runs (each the same four seconds of
// frames, periodic polls included) is what the frame costs.
double idle_frame(size_t lines) {
    Stage stage(log_of(lines));
    if (!stage.ok() || stage.open_panel() < 0) return -1;
    // Past the frames that follow the opening and the first periodic reload.
    stage.frames(90);
    constexpr int kRuns = 7;
    double best = -1;
    for (int run = 0; run < kRuns; ++run) {
        const double took = stage.frames(240);
        if (best < 0 || took < best) best = took;
    }
    return stage.ok() ? best : -1;
}

void BM_IdleFrame(benchmark::State& state) {
    double small_total = 0, large_total = 0;
    for (auto _ : state) {
        const double small = idle_frame(100);
        const double large = idle_frame(100000);
        if (small <= 0 || large <= 0) {
            state.SkipWithError("a panel did not open cleanly (or no GL context)");
            return;
        }
        state.SetIterationTime(large);
        small_total += small;
        large_total += large;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["us_idle_100"] = small_total / n * 1e6;
    state.counters["us_idle_100k"] = large_total / n * 1e6;
    state.counters["x_idle_100k_vs_100"] = large_total / small_total;
}
BENCHMARK(BM_IdleFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

}  // namespace
