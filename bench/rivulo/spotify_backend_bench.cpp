// What the music-streaming backend costs where it runs most often.
//
// BM_AudioCallbackAgainstDirectWrite: the bridge's audio callback writing a
// 10 ms block into a host stream of the development host, against writing the
// same block with audio_stream_write directly, in the same run ("ratio" =
// callback / direct). Allocations are counted in both; the callback must add
// none ("callback_extra_allocs" = callback allocations - direct ones, per call).
//
// BM_SnapshotPollAgainstCopy: the per-frame update (the bridge's snapshot
// block taken while a track plays, nothing changed) against copying the
// 2864-byte block ("ratio" = update / copy).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devhost/core/host.h"
#include "devhost/ops/service_catalogue.h"
#include "devhost/services/audio_streams.h"
#include "dusklet/dusklet.h"
#include "dusklet/dusklet_control.h"
#include "rivulo/spotify/spotify_backend.h"
#include "tests/support/bench_clock.h"
#include "tests/support/counting_allocator.h"

namespace {

using namespace kelvane::devhost;
using kelvane::bench::Clock;
using kelvane::bench::seconds;
using kelvane::plugin::rivulo::SpotifyBackend;

// 960 floats are 480 stereo frames, and 480 / 48000 s is 10 ms; the stream is advanced by 480
// frames after each write.
constexpr int32_t kBlockFloats = 960;  // 10 ms of 48 kHz stereo, as the bridge hands it over

// A descriptor with no entry points: the plug-in only supplies a host object and owns the stream,
// while the rig drives the backend itself.
const PluginDescriptor kInProcess = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// A development host with an in-process "rivulo" and an initialised backend.
class Rig {
public:
    // Control state is reset first; with playing, a one-track catalogue, credentials in the vault
    // and a manual clock are set before backend_.init, then the track is played and synced. ok_
    // also needs the plug-in to own exactly one stream.
    explicit Rig(bool playing) : host_(service_catalogue(), host_options()) {
        dusklet_control_reset();
        PluginOptions o;
        o.name = "rivulo";
        plugin_ = host_.roster().add(&kInProcess, o);
        rivulo_ = plugin_->host_object();
        if (playing) {
            char error[512] = {};
            const char* catalogue =
                R"({"tracks": [{"uri": "spotify:track:b", "name": "Bench", "artist": "Rig", "duration_ms": 600000}]})";
            dusklet_control_set_catalogue(catalogue, error, sizeof error);
            char credentials[4096] = {};
            dusklet_control_issue_credentials(credentials, sizeof credentials);
            host_.service<Vault>().set("plugin/spotify", "credentials", credentials);
            dusklet_control_set_manual_clock(1);
        }
        ok_ = backend_.init(rivulo_);
        // Playing is attempted only if init succeeded, and counts only when the sync then returns
        // 0.
        if (ok_ && playing) ok_ = backend_.play_track("spotify:track:b", nullptr) && dusklet_control_sync() == 0;
        auto own = host_.service<AudioStreams>().streams_of(plugin_);
        if (own.size() == 1) stream_ = own.front();
        ok_ = ok_ && stream_ != nullptr;
    }
    // The backend is shut down before the control state is reset, leaving the next Rig a reset
    // state as well.
    ~Rig() {
        backend_.shutdown();
        dusklet_control_reset();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool ok() const { return ok_; }
    KelvaneHost* host() { return rivulo_; }
    SpotifyBackend& backend() { return backend_; }
    // Dereferences stream_, so only valid when ok() is true.
    AudioStream& stream() { return *stream_; }

private:
    static HostOptions host_options() {
        HostOptions o;
        o.gl = false;
        return o;
    }

    // Declared before backend_ and stream_, so the host is destroyed after both.
    Host host_;
    Plugin* plugin_ = nullptr;
    KelvaneHost* rivulo_ = nullptr;
    SpotifyBackend backend_;
    std::shared_ptr<AudioStream> stream_;
    bool ok_ = false;
};

void BM_AudioCallbackAgainstDirectWrite(benchmark::State& state) {
    Rig rig(false);
    if (!rig.ok()) {
        state.SkipWithError("the backend did not start");
        return;
    }
    std::vector<float> block(kBlockFloats, 0.25f);
    // The host's own write through its function table, the baseline the callback is compared with.
    auto write = rig.host()->table->audio_stream_write;
    const uint32_t id = rig.stream().id();
    double callback_s = 0, direct_s = 0;
    uint64_t callback_allocs = 0, direct_allocs = 0;
    for (auto _ : state) {
        // Allocation counts bracket each call, so their differences give what each side allocated
        // during that iteration.
        const uint64_t a0 = kelvane::tests::allocation_count();
        const auto t0 = Clock::now();
        // The backend is passed as the callback's user pointer; the call reports how many of the
        // 960 floats it took.
        const int32_t taken = SpotifyBackend::on_audio(block.data(), kBlockFloats, 48000, 2, &rig.backend());
        const auto t1 = Clock::now();
        const uint64_t a1 = kelvane::tests::allocation_count();
        rig.stream().advance_frames(kBlockFloats / 2);

        const auto t2 = Clock::now();
        const int32_t written = write(rig.host(), id, block.data(), kBlockFloats);
        const auto t3 = Clock::now();
        const uint64_t a2 = kelvane::tests::allocation_count();
        rig.stream().advance_frames(kBlockFloats / 2);

        // Both paths must take all 960 floats, otherwise the timings compare unequal work.
        if (taken != kBlockFloats || written != kBlockFloats) state.SkipWithError("a block was not taken whole");
        callback_s += seconds(t1 - t0);
        direct_s += seconds(t3 - t2);
        callback_allocs += a1 - a0;
        direct_allocs += a2 - a1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["callback_ns"] = callback_s / n * 1e9;
    state.counters["direct_ns"] = direct_s / n * 1e9;
    state.counters["ratio"] = direct_s > 0 ? callback_s / direct_s : 0.0;
    state.counters["callback_allocs_per_call"] = static_cast<double>(callback_allocs) / n;
    state.counters["direct_allocs_per_call"] = static_cast<double>(direct_allocs) / n;
    // Computed in double so more direct allocations than callback ones come out negative instead
    // of wrapping.
    state.counters["callback_extra_allocs"] =
        (static_cast<double>(callback_allocs) - static_cast<double>(direct_allocs)) / n;
}
BENCHMARK(BM_AudioCallbackAgainstDirectWrite);

void BM_SnapshotPollAgainstCopy(benchmark::State& state) {
    Rig rig(true);
    if (!rig.ok()) {
        state.SkipWithError("the backend did not start playing");
        return;
    }
    // The first update takes the new track, so the loop times only updates where nothing has
    // changed.
    rig.backend().update(rig.host());  // takes the new track once
    sp_playback_snapshot source;
    std::memset(&source, 0x5a, sizeof source);
    sp_playback_snapshot target;
    double poll_s = 0, copy_s = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        rig.backend().update(rig.host());
        const auto t1 = Clock::now();
        std::memcpy(&target, &source, sizeof target);
        // Keeps the memcpy's result observable so the copy is not removed.
        benchmark::DoNotOptimize(&target);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        poll_s += seconds(t1 - t0);
        copy_s += seconds(t2 - t1);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["poll_ns"] = poll_s / n * 1e9;
    state.counters["copy_ns"] = copy_s / n * 1e9;
    state.counters["ratio"] = copy_s > 0 ? poll_s / copy_s : 0.0;
}
BENCHMARK(BM_SnapshotPollAgainstCopy);

}  // namespace

BENCHMARK_MAIN();
