// How long the host thread's frames last while a playback session opens a
// stream: from a server that answers (a clip made here with the ffmpeg
// program, served over HTTP on loopback) and from a server that takes the
// connection and never answers. Each frame is what rivulo's frame does for
// the session (the resolve's answer handed over in the first one, then the
// session's step) and an empty development-host frame, paced at 60 a second;
// a run ends once the session plays or has failed.
//   longest_frame_ms: the longest of those frames
//   outcome_s: from the resolve's answer to playing or failing
//   played: 1 when the stream plays, 0 when it failed
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "devhost/core/host.h"
#include "devhost/ops/service_catalogue.h"
#include "rivulo/session/playback_session.h"
#include "tests/rivulo/support/media_server.h"
#include "tests/support/bench_clock.h"
#include "tests/support/held_ports.h"

namespace {

using namespace kelvane::plugin::rivulo;
using kelvane::bench::Clock;
using kelvane::bench::seconds;

// A run that has neither played nor failed by then is reported as it stands.
constexpr std::chrono::seconds kRunLimit{120};
constexpr double kFrameS = 1.0 / 60;

// A 2 s clip with sound, made once per run and served from loopback.
class ServedClip {
public:
    ServedClip() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rivulo-open-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir_ = pattern;
        const std::string made =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=160x120:r=25:d=2 "
            "-f lavfi -i sine=f=440:sample_rate=48000:d=2 -c:v libx264 -preset ultrafast "
            "-pix_fmt yuv420p -c:a aac -shortest -movflags +faststart " +
            dir_ + "/clip.mp4";
        server_ = std::make_unique<kelvane::tests::MediaServer>(dir_);
        ok_ = std::system(made.c_str()) == 0 && server_->start();
    }
    ~ServedClip() {
        if (server_) server_->stop();
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    ServedClip(const ServedClip&) = delete;
    ServedClip& operator=(const ServedClip&) = delete;

    bool ok() const { return ok_; }
    std::string url() const { return server_->url("clip.mp4"); }

private:
    std::string dir_;
    std::unique_ptr<kelvane::tests::MediaServer> server_;
    bool ok_ = false;
};

class NoResolves final : public ResolveService {
public:
    void start(const ResolveRequest&, uint64_t, uint64_t) override {}
    void cancel(uint64_t, uint64_t) override {}
};

ResolveResult one_variant_at(const std::string& url) {
    ResolveResult r;
    r.source_url = r.webpage_url = "https://video.example/watch?v=clip";
    r.title = "Clip";
    StreamVariant v;
    v.id = v.format_id = v.label = "120p";
    v.url = url;
    v.width = 160;
    v.height = 120;
    r.variants = {v};
    r.default_variant = 0;
    return r;
}

struct OpenRun {
    double longest_frame_ms = 0;
    double outcome_s = 0;
    bool played = false;
};

OpenRun open_in_frames(const std::string& url) {
    kelvane::devhost::HostOptions options;
    options.gl = false;
    options.echo_faults = false;
    options.paint_each_frame = false;
    kelvane::devhost::Host host(kelvane::devhost::service_catalogue(), options);
    static constexpr PluginDescriptor kInProcess = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    kelvane::devhost::PluginOptions plugin_options;
    plugin_options.name = "rivulo";
    kelvane::devhost::Plugin* plugin = host.roster().add(&kInProcess, plugin_options);
    OpenRun run;
    if (plugin == nullptr) return run;
    NoResolves resolves;
    PlaybackSession session(plugin->host_object(), &resolves, 1);
    session.open_url("https://video.example/watch?v=clip");

    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameS));
    const Clock::time_point start = Clock::now();
    Clock::time_point due = start;
    for (bool first = true;; first = false) {
        const Clock::time_point t0 = Clock::now();
        if (first) session.on_resolved(one_variant_at(url));
        session.update(kFrameS);
        host.frames().run(kFrameS);
        const Clock::time_point t1 = Clock::now();
        run.longest_frame_ms = std::max(run.longest_frame_ms, seconds(t1 - t0) * 1e3);
        const PlaybackState state = session.state();
        if (state != PlaybackState::ready && state != PlaybackState::opening) {
            run.played = state == PlaybackState::playing;
            run.outcome_s = seconds(t1 - start);
            break;
        }
        if (t1 - start > kRunLimit) {
            run.outcome_s = seconds(t1 - start);
            break;
        }
        due = std::max(due + period, Clock::now());
        std::this_thread::sleep_until(due);
    }
    session.stop();
    return run;
}

void report(benchmark::State& state, const OpenRun& worst, double outcome_s, bool played) {
    state.counters["longest_frame_ms"] = worst.longest_frame_ms;
    state.counters["outcome_s"] = outcome_s;
    state.counters["played"] = played ? 1 : 0;
}

void BM_OpenFromAServerThatAnswers(benchmark::State& state) {
    static ServedClip clip;
    if (!clip.ok()) {
        state.SkipWithError("the clip could not be made or served");
        return;
    }
    OpenRun worst;
    double outcome_s = 0;
    bool played = true;
    for (auto _ : state) {
        const OpenRun run = open_in_frames(clip.url());
        worst.longest_frame_ms = std::max(worst.longest_frame_ms, run.longest_frame_ms);
        outcome_s = std::max(outcome_s, run.outcome_s);
        played = played && run.played;
    }
    report(state, worst, outcome_s, played);
}
BENCHMARK(BM_OpenFromAServerThatAnswers)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_OpenFromAServerThatNeverAnswers(benchmark::State& state) {
    const kelvane::test_support::SilentTcpPort silent;
    if (silent.port() == 0) {
        state.SkipWithError("no listening port");
        return;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/clip.mp4";
    OpenRun run;
    for (auto _ : state) run = open_in_frames(url);
    report(state, run, run.outcome_s, run.played);
}
BENCHMARK(BM_OpenFromAServerThatNeverAnswers)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
