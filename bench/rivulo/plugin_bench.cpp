// What rivulo's frame costs the host thread with four idle panels open: the
// backend's tick, the four drains over empty queues, the sessions' and
// panels' updates and the following of playback, each frame as a whole
// development-host frame, against an empty development-host frame measured in
// the same run ("frame_ratio" = rivulo's host frame / empty host frame).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "devhost/core/host.h"
#include "devhost/ops/service_catalogue.h"
#include "rivulo/plugin/rivulo_entry.h"
#include "tests/support/bench_clock.h"

namespace {

using kelvane::bench::Clock;
using kelvane::bench::seconds;

const PluginDescriptor kNothing = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

kelvane::devhost::HostOptions quiet_host() {
    kelvane::devhost::HostOptions options;
    options.gl = false;
    options.echo_faults = false;
    options.paint_each_frame = false;
    return options;
}

void BM_FourIdlePanels(benchmark::State& state) {
    kelvane::devhost::Host empty_host(kelvane::devhost::service_catalogue(), quiet_host());
    kelvane::devhost::PluginOptions nothing_options;
    nothing_options.name = "nothing";
    if (empty_host.roster().add(&kNothing, nothing_options) == nullptr) {
        state.SkipWithError("no empty plug-in");
        return;
    }
    kelvane::devhost::Host host(kelvane::devhost::service_catalogue(), quiet_host());
    kelvane::devhost::PluginOptions rivulo_options;
    rivulo_options.name = "rivulo";
    kelvane::devhost::Plugin* rivulo =
        host.roster().add(&kelvane::PluginEntry<kelvane::plugin::rivulo::RivuloEntry>::descriptor(), rivulo_options);
    if (rivulo == nullptr) {
        state.SkipWithError("rivulo did not load");
        return;
    }
    for (int i = 0; i < 4; ++i) {
        if (host.calls().create_panel(*rivulo) != 0) {
            state.SkipWithError("no panel");
            return;
        }
    }
    host.frames().run(3, 1.0 / 60);  // every panel has drawn itself once

    Clock::duration empty{}, frame{};
    int64_t frames = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        empty_host.frames().run(1.0 / 60);
        const Clock::time_point t1 = Clock::now();
        host.frames().run(1.0 / 60);
        const Clock::time_point t2 = Clock::now();
        empty += t1 - t0;
        frame += t2 - t1;
        ++frames;
    }
    state.counters["empty_frame_us"] = seconds(empty) / static_cast<double>(frames) * 1e6;
    state.counters["rivulo_frame_us"] = seconds(frame) / static_cast<double>(frames) * 1e6;
    state.counters["frame_ratio"] = seconds(frame) / seconds(empty);
}
BENCHMARK(BM_FourIdlePanels)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
