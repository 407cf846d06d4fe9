// One hot-reload poll over a folder of 64 unchanged shader files, each with
// its effect entry, through the development host's file operations, against
// bare stat calls on the same 64 files, side by side in one run. The "ratio"
// counter is the poll's time over the stat calls': what listing the folder,
// matching entries and the host's calls add to the one stat per file a poll
// cannot avoid.

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "devhost/core/host.h"
#include "devhost/ops/service_catalogue.h"
#include "lumetta/effects/effect_library.h"
#include "lumetta/files/host_files.h"
#include "lumetta/files/hot_reload.h"
#include "lumetta/plugin/plugin_log.h"
#include "plugin_support/logger.h"
#include "tests/support/bench_clock.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kelvane::devhost;
namespace lumetta = kelvane::plugin::lumetta;
using kelvane::bench::Clock;
using kelvane::bench::seconds;

constexpr int kFiles = 64;
const PluginDescriptor kPoller = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void BM_PollOf64UnchangedFiles(benchmark::State& state) {
    kelvane::test_support::TempDir dir("lumetta-poll-bench");
    HostOptions options;
    options.gl = false;  // no effect is compiled: every file already has its entry
    Host host(service_catalogue(), options);
    Plugin* plugin = host.roster().add(&kPoller, PluginOptions{false, {}, "poller"});
    if (!plugin) {
        state.SkipWithError("the host refused the poller");
        return;
    }
    kelvane::HostApi api(plugin->host_object());

    const kelvane::Logger log(api, "lumetta");
    const kelvane::Notifier notices = lumetta::plugin_notifier(api);
    lumetta::EffectLibrary fx;
    fx.shader_dir = dir.path();
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
        std::string path = dir.write("shader" + std::to_string(i) + ".glsl", "void main() {}\n");
        auto record = lumetta::stat_host_file(api, path);
        fx.effects.push_back(lumetta::EffectEntry{static_cast<uint32_t>(i + 1), "shader" + std::to_string(i), -1, false,
                                                  path, record ? record->mtime : 0});
        paths.push_back(path);
    }

    double poll_s = 0, stat_s = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        lumetta::poll_shader_files(api, log, notices, fx, lumetta::kReloadPollSeconds);
        const auto t1 = Clock::now();
        for (const std::string& path : paths) {
            struct stat st {};
            benchmark::DoNotOptimize(::stat(path.c_str(), &st));
        }
        const auto t2 = Clock::now();
        poll_s += seconds(t1 - t0);
        stat_s += seconds(t2 - t1);
        state.SetIterationTime(seconds(t1 - t0));
    }
    state.counters["ratio"] = stat_s > 0 ? poll_s / stat_s : 0.0;
    state.counters["stat_us"] = stat_s / static_cast<double>(state.iterations()) * 1e6;
    if (fx.effects.size() != static_cast<size_t>(kFiles)) state.SkipWithError("the poll loaded something");
    host.roster().unload(*plugin);
}

}  // namespace

BENCHMARK(BM_PollOf64UnchangedFiles)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
