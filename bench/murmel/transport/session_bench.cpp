// Handshake time on loopback, and what one session manager's tick costs as
// its number of established sessions grows. Tick costs are reported as ratios
// against a one-session manager and against a bare poll() over the same
// sockets, both measured in the same run.

#include <benchmark/benchmark.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "bench/murmel/transport/session_hub.h"
#include "murmel/transport/support/recording_manager.h"
#include "murmel/transport/support/session_inspection.h"

namespace {

using murmel_bench::SessionHub;
using murmel_testkit::RecordingManager;
using Clock = std::chrono::steady_clock;

constexpr double kTickSeconds = 0.001;
constexpr int kMeasuredTicks = 1000;
constexpr int kBlockTicks = 50;

// A full handshake between two managers ticked back to back; "ticks" counts
// the rounds (both managers ticked once) it took.
void BM_HandshakeLoopback(benchmark::State& state) {
    RecordingManager a(0x11, "a");
    RecordingManager b(0x22, "b");
    if (!b.open()) {
        state.SkipWithError("cannot listen");
        return;
    }
    double rounds_total = 0;
    for (auto _ : state) {
        a.manager.connect("127.0.0.1", b.port(), b.node_id());
        int rounds = 0;
        while (!(a.manager.is_established(b.node_id()) && b.manager.is_established(a.node_id())) && rounds < 100000) {
            a.tick(kTickSeconds);
            b.tick(kTickSeconds);
            ++rounds;
        }
        rounds_total += rounds;

        state.PauseTiming();
        a.manager.close_session(b.node_id(), "bench");
        for (int i = 0; i < 100000 && inspect(b.manager).session_count() > 0; ++i) b.tick(kTickSeconds);
        a.record = {};
        b.record = {};
        state.ResumeTiming();
    }
    state.counters["ticks"] = benchmark::Counter(rounds_total, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HandshakeLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

// One poll() over the descriptors of the hub's sessions, as an event loop
// with nothing to do would make it: the floor of any idle tick.
class BarePoll {
public:
    explicit BarePoll(const SessionHub& hub) {
        for (int fd : inspect(hub.manager()).session_sockets()) fds_.push_back(pollfd{fd, POLLIN, 0});
    }
    double timed() {
        const auto start = Clock::now();
        ::poll(fds_.data(), static_cast<nfds_t>(fds_.size()), 0);
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    std::vector<pollfd> fds_;
};

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// state.range(0): sessions; state.range(1): 0 idle, 1 every peer sends one
// sealed frame before each tick. Measured in the same run, in blocks of ticks
// taking turns with the measured hub (so all see the same machine while each
// keeps its own caches warm within a block): a one-session hub, and a bare
// poll() over the measured hub's own sockets.
void BM_SteadyTick(benchmark::State& state) {
    const auto sessions = static_cast<size_t>(state.range(0));
    const bool active = state.range(1) != 0;
    if (murmel_bench::raise_file_limit() < 2 * sessions + 64) {
        state.SkipWithError("open-file limit too low");
        return;
    }
    SessionHub baseline;
    SessionHub hub;
    if (!baseline.grow_to(1) || !hub.grow_to(sessions)) {
        state.SkipWithError("sessions did not establish");
        return;
    }
    BarePoll bare(hub);
    auto timed_tick = [active](SessionHub& h) {
        if (active) h.send_from_every_peer();
        const auto start = Clock::now();
        h.tick();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    for (int i = 0; i < 100; ++i) {  // warm-up
        timed_tick(baseline);
        timed_tick(hub);
        bare.timed();
    }
    double baseline_spent = 0;
    double poll_spent = 0;
    double spent = 0;
    std::vector<double> ticks_taken;
    std::vector<double> polls_taken;
    int in_block = 0;
    for (auto _ : state) {
        if (in_block++ % kBlockTicks == 0) {
            for (int i = 0; i < kBlockTicks; ++i) baseline_spent += timed_tick(baseline);
            for (int i = 0; i < kBlockTicks; ++i) {
                polls_taken.push_back(bare.timed());
                poll_spent += polls_taken.back();
            }
        }
        const double seconds = timed_tick(hub);
        state.SetIterationTime(seconds);
        ticks_taken.push_back(seconds);
        spent += seconds;
    }
    const auto ticks = static_cast<double>(state.iterations());
    const double blocks = kBlockTicks * std::ceil(ticks / kBlockTicks);
    const double baseline_tick = baseline_spent / blocks;
    const double bare_poll = poll_spent / blocks;
    state.counters["sessions"] = static_cast<double>(hub.established());
    state.counters["tick_us"] = spent / ticks * 1e6;
    state.counters["one_session_tick_us"] = baseline_tick * 1e6;
    state.counters["ratio_vs_1_session"] = spent / ticks / baseline_tick;
    state.counters["ratio_per_session"] = spent / ticks / baseline_tick / static_cast<double>(sessions);
    state.counters["bare_poll_us"] = bare_poll * 1e6;
    state.counters["ratio_vs_bare_poll"] = spent / ticks / bare_poll;
    // Medians: a tick or poll the loaded machine preempted weighs no more than any other.
    state.counters["ratio_vs_bare_poll_median"] = median(ticks_taken) / median(polls_taken);
}
BENCHMARK(BM_SteadyTick)
    ->ArgsProduct({{1, 10, 100, 1000, 4000}, {0}})
    ->ArgsProduct({{1, 10, 100, 1000}, {1}})
    ->ArgNames({"sessions", "active"})
    ->UseManualTime()
    ->Iterations(kMeasuredTicks)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
