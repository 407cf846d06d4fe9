// The log viewer on a generated 100 MB log, read through the stand-in's
// read_file, each measured next to a baseline run in the same iteration so
// the result reads as a ratio that does not depend on the machine:
//   load and classify  against `grep -c ''` (every line read once): x_grep is
//                      our time over grep's, speed_x_grep grep's over ours;
//   cost per byte      of the load at 25, 100 and 200 MB (x_flat_200_vs_25:
//                      1.0 when it grows with the size alone);
//   search             against `grep -F -c QUERY`,
//   an unchanged poll  against one stat() of the file.
// The load also reports its peak memory as a multiple of the file's size.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devhost/core/host.h"
#include "devhost/ops/service_catalogue.h"
#include "tallyo/plugin/log_monitor.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using kelvane::plugin::tallyo::LogMonitor;
using Clock = std::chrono::steady_clock;

constexpr size_t kMiB = size_t{1024} * 1024;
constexpr size_t kLogBytes = 100 * kMiB;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A log of about `bytes`, written once per run into a folder of its own and
// removed at exit: time-stamped lines of mixed levels, one in a thousand
// holding a rare word.
class BenchLog {
public:
    explicit BenchLog(size_t bytes = kLogBytes) : dir_("tallyo-bench"), path_(dir_.file("kelvane.log")) {
        std::ofstream out(path_, std::ios::binary);
        static const char* const kLevels[] = {"INFO", "INFO",  "INFO", "DEBUG", "INFO", "WARN", "INFO", "DEBUG",
                                              "INFO", "ERROR", "INFO", "INFO",  "[W]",  "INFO", "INFO", "DEBUG"};
        static const char* const kSources[] = {"devhost", "rivulo", "murmel", "tallyo", "zephalo"};
        std::string chunk;
        char line[256];
        uint64_t state = 0x9E3779B97F4A7C15u;
        for (size_t n = 0, written = 0; written < bytes; ++n) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            const bool rare = state % 1000 == 0;
            const int len = std::snprintf(
                line, sizeof line, "2024-05-01 %02zu:%02zu:%02zu.%03zu %s [%s] request %zu finished in %llu ms%s\n",
                (n / 3600000) % 24, (n / 60000) % 60, (n / 1000) % 60, n % 1000, kLevels[state % 16],
                kSources[(state >> 8) % 5], n, static_cast<unsigned long long>((state >> 16) % 5000),
                rare ? " after needle-retry" : ", cache warm");
            chunk.append(line, static_cast<size_t>(len));
            if (chunk.size() >= (1u << 20)) {
                out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                written += chunk.size();
                chunk.clear();
            }
        }
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    BenchLog(const BenchLog&) = delete;
    BenchLog& operator=(const BenchLog&) = delete;

    const std::string& path() const { return path_; }
    // Where a baseline command's output goes, beside the log.
    std::string output_path() const { return dir_.file("command-output.txt"); }
    size_t size() const {
        std::error_code ec;
        return static_cast<size_t>(std::filesystem::file_size(path_, ec));
    }

private:
    kelvane::test_support::TempDir dir_;
    std::string path_;
};

BenchLog& bench_log() {
    static BenchLog log;
    return log;
}

// The stand-in terminal without GL, and a plug-in that lends its host object.
class Stage {
public:
    Stage() {
        kelvane::devhost::HostOptions o;
        o.gl = false;
        o.echo_faults = true;
        host_ = std::make_unique<kelvane::devhost::Host>(kelvane::devhost::service_catalogue(), o);
        kelvane::devhost::PluginOptions p;
        p.name = "tallyo_bench";
        lender_ = host_->roster().add(&kLender, p);
    }
    KelvaneHost* host_object() { return lender_->host_object(); }

private:
    static constexpr PluginDescriptor kLender = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    std::unique_ptr<kelvane::devhost::Host> host_;
    kelvane::devhost::Plugin* lender_ = nullptr;
};

Stage& stage() {
    static Stage s;
    return s;
}

// Seconds a command (searched on PATH) took, its output written beside the
// log; -1 when it failed (grep's "no match" status 1 counts as done).
double time_command(const std::vector<std::string>& args) {
    const Clock::time_point start = Clock::now();
    const int status = kelvane::test_support::run_command(args, bench_log().output_path());
    if (status < 0 || status > 1) return -1;
    return seconds_since(start);
}

// Resident memory in kB from /proc/self/status ("VmRSS", "VmHWM").
long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = -1;
    while (in >> key) {
        if (key == std::string(field) + ":") {
            in >> value;
            return value;
        }
        in.ignore(1 << 12, '\n');
    }
    return -1;
}

// Starts a new peak: the kernel's high-water mark is set back to the current size.
bool reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

// Seconds one load of `log` took into a fresh monitor.
double load_seconds(const BenchLog& log) {
    auto monitor = std::make_unique<LogMonitor>(stage().host_object());
    const Clock::time_point start = Clock::now();
    monitor->load_file(log.path().c_str());
    const double took = seconds_since(start);
    return monitor->lines.empty() ? -1 : took;
}

// One load first, not measured: memory a process touches for the first time
// costs far more than the load itself on a virtual machine that hands pages
// back to its host (grep, reading through a small buffer, never needs any).
void warm_up(const BenchLog& log) {
    load_seconds(log);
}

void BM_LoadAndClassify(benchmark::State& state) {
    const std::string& path = bench_log().path();
    double ours = 0, grep = 0, peak_ratio = 0;
    warm_up(bench_log());
    for (auto _ : state) {
        double peak = -1;
        auto monitor = std::make_unique<LogMonitor>(stage().host_object());
        const bool peak_known = reset_peak();
        const long before = status_kb("VmRSS");
        const Clock::time_point start = Clock::now();
        monitor->load_file(path.c_str());
        const double took = seconds_since(start);
        if (peak_known) peak = static_cast<double>(status_kb("VmHWM") - before) * 1024.0;
        benchmark::DoNotOptimize(monitor->lines.size());
        if (monitor->lines.empty()) state.SkipWithError("the log did not load");
        monitor.reset();
        const double baseline = time_command({"grep", "-c", "", path});
        if (baseline <= 0) state.SkipWithError("grep failed");
        state.SetIterationTime(took);
        ours += took;
        grep += baseline;
        if (peak >= 0) peak_ratio = std::max(peak_ratio, peak / static_cast<double>(bench_log().size()));
    }
    state.counters["grep_s"] = grep / static_cast<double>(state.iterations());
    state.counters["x_grep"] = ours / grep;
    state.counters["speed_x_grep"] = grep / ours;
    state.counters["peak_x_file"] = peak_ratio;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bench_log().size()));
}
BENCHMARK(BM_LoadAndClassify)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_LoadCostPerByte(benchmark::State& state) {
    const BenchLog small(25 * kMiB), large(200 * kMiB);
    const BenchLog* logs[] = {&small, &bench_log(), &large};
    double per_byte[3] = {0, 0, 0};
    warm_up(large);
    for (auto _ : state) {
        double total = 0;
        for (size_t i = 0; i < 3; ++i) {
            const double took = load_seconds(*logs[i]);
            if (took < 0) {
                state.SkipWithError("a log did not load");
                return;
            }
            per_byte[i] += took / static_cast<double>(logs[i]->size());
            total += took;
        }
        state.SetIterationTime(total);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ns_per_byte_25MB"] = per_byte[0] / n * 1e9;
    state.counters["ns_per_byte_100MB"] = per_byte[1] / n * 1e9;
    state.counters["ns_per_byte_200MB"] = per_byte[2] / n * 1e9;
    state.counters["x_flat_200_vs_25"] = per_byte[2] / per_byte[0];
}
BENCHMARK(BM_LoadCostPerByte)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

LogMonitor& loaded_monitor() {
    static LogMonitor monitor(stage().host_object());
    if (monitor.lines.empty()) monitor.load_file(bench_log().path().c_str());
    return monitor;
}

void search_against_grep(benchmark::State& state, const char* query) {
    LogMonitor& monitor = loaded_monitor();
    double ours = 0, grep = 0;
    for (auto _ : state) {
        monitor.on_search_changed("");
        const Clock::time_point start = Clock::now();
        monitor.on_search_changed(query);
        const double took = seconds_since(start);
        benchmark::DoNotOptimize(monitor.matches.size());
        const double baseline = time_command({"grep", "-F", "-c", query, bench_log().path()});
        if (baseline <= 0) state.SkipWithError("grep failed");
        state.SetIterationTime(took);
        ours += took;
        grep += baseline;
    }
    state.counters["matches"] = static_cast<double>(monitor.matches.size());
    state.counters["grep_s"] = grep / static_cast<double>(state.iterations());
    state.counters["x_grep"] = ours / grep;
}
void BM_SearchRare(benchmark::State& state) {
    search_against_grep(state, "needle-retry");
}
void BM_SearchCommon(benchmark::State& state) {
    search_against_grep(state, "[rivulo]");
}
BENCHMARK(BM_SearchRare)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchCommon)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_UnchangedPoll(benchmark::State& state) {
    LogMonitor& monitor = loaded_monitor();
    const std::string& path = bench_log().path();
    constexpr int kRounds = 10000;
    double ours = 0, bare = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        int reads = 0;
        for (int i = 0; i < kRounds; ++i) reads += monitor.poll_file() ? 1 : 0;
        const double took = seconds_since(start);
        if (reads != 0) state.SkipWithError("an unchanged file was read again");
        start = Clock::now();
        struct stat st {};
        for (int i = 0; i < kRounds; ++i) benchmark::DoNotOptimize(::stat(path.c_str(), &st));
        const double baseline = seconds_since(start);
        state.SetIterationTime(took / kRounds);
        ours += took;
        bare += baseline;
    }
    state.counters["stat_us"] = bare / kRounds / static_cast<double>(state.iterations()) * 1e6;
    state.counters["x_stat"] = ours / bare;
}
BENCHMARK(BM_UnchangedPoll)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);

}  // namespace
