// The media player measured on clips made here with the ffmpeg program:
//  - decode throughput through the player's own path, against
//    `ffmpeg -i <clip> -f rawvideo -pix_fmt rgba -y /dev/null` on the same
//    1080p H.264 clip in the same run (reported as a ratio);
//  - A/V offset (mean, p95) on a clip with a flash and a beep every second,
//    played in real time into a real-time device;
//  - presentation lag (mean, p95): how far the frame on screen trails the clock;
//  - resident memory per player at 1080p, from a file and from HLS, beside
//    the peak of `ffmpeg -i <clip> -f null -` (decoding alone).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "devhost/core/host.h"
#include "devhost/ops/service_catalogue.h"
#include "devhost/services/audio_streams.h"
#include "rivulo/player/media_player.h"
#include "tests/rivulo/support/media_checks.h"
#include "tests/rivulo/support/media_server.h"
#include "tests/rivulo/support/player_open.h"

namespace {

using kelvane::plugin::rivulo::MediaOpenRequest;
using kelvane::plugin::rivulo::MediaPlayer;
using kelvane::plugin::rivulo::PlayState;
using kelvane::plugin::rivulo::testing::open_and_wait;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// The clips, made once per run in a folder of their own and removed at exit.
class BenchMedia {
public:
    BenchMedia() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rivulo-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir_ = pattern;
        const std::string ff = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
        ok_ = run(ff +
                  "-f lavfi -i testsrc2=s=1920x1080:r=30:d=6 -f lavfi -i sine=f=440:sample_rate=48000:d=6 "
                  "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 60 -c:a aac -shortest -movflags +faststart " +
                  hd()) &&
              run("mkdir -p " + dir_ + "/hls && " + ff + "-i " + hd() +
                  " -c copy -f hls -hls_time 2 -hls_playlist_type vod -hls_segment_filename " + dir_ + "/hls/s%d.ts " +
                  dir_ + "/hls/index.m3u8") &&
              run(ff +
                  "-f lavfi -i \"color=c=black:s=320x240:r=30:d=12,format=yuv420p,"
                  "geq=lum='if(eq(mod(N,30),0),235,16)':cb=128:cr=128\" "
                  "-f lavfi -i \"aevalsrc=if(lt(mod(t\\,1)\\,0.04)\\,0.8*sin(2*PI*1000*t)\\,0):s=48000:d=12:c=mono\" "
                  "-c:v libx264 -preset ultrafast -g 30 -c:a aac -shortest " +
                  sync());
    }
    ~BenchMedia() {
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    BenchMedia(const BenchMedia&) = delete;
    BenchMedia& operator=(const BenchMedia&) = delete;

    bool ok() const { return ok_; }
    const std::string& dir() const { return dir_; }
    std::string hd() const { return dir_ + "/hd.mp4"; }
    std::string sync() const { return dir_ + "/sync.mp4"; }

private:
    std::string dir_;
    bool ok_ = false;
};

BenchMedia& media() {
    static BenchMedia m;
    return m;
}

// A development host with an in-process plug-in whose host object the player
// uses; its audio streams play as frames move the host clock.
class BenchHost {
public:
    BenchHost() : host_(kelvane::devhost::service_catalogue(), options()) {
        kelvane::devhost::PluginOptions o;
        o.name = "rivulo";
        plugin_ = host_.roster().add(&kInProcess, o);
    }
    KelvaneHost* object() { return plugin_ ? plugin_->host_object() : nullptr; }
    kelvane::devhost::Host& host() { return host_; }
    std::shared_ptr<kelvane::devhost::AudioStream> stream() {
        auto all = host_.service<kelvane::devhost::AudioStreams>().streams_of();
        return all.empty() ? nullptr : all.back();
    }

private:
    static kelvane::devhost::HostOptions options() {
        kelvane::devhost::HostOptions o;
        o.gl = false;
        return o;
    }
    static constexpr PluginDescriptor kInProcess = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    kelvane::devhost::Host host_;
    kelvane::devhost::Plugin* plugin_ = nullptr;
};

MediaOpenRequest request(const std::string& url) {
    MediaOpenRequest r;
    r.url = url;
    return r;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

double mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / static_cast<double>(v.size());
}

extern "C" char** environ;

// Peak resident memory of `ffmpeg` run with the given arguments, in MB (0 when it failed).
double ffmpeg_peak_mb(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return 0;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kB on Linux
}

double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Frames a second through open, the decode thread, RGBA conversion, the
// queue and presentation, as fast as they come (no audio device holds it back).
void BM_DecodeThroughput1080p(benchmark::State& state) {
    if (!media().ok()) {
        state.SkipWithError("could not make the clips with ffmpeg");
        return;
    }
    double player_fps = 0, ffmpeg_fps = 0;
    for (auto _ : state) {
        MediaPlayer player;
        auto start = Clock::now();
        if (!open_and_wait(player, request(media().hd()))) {
            state.SkipWithError("open failed");
            return;
        }
        player.play();
        while (player.play_state() == PlayState::playing) {
            player.update(0.05);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        double player_s = seconds_since(start);
        double frames = static_cast<double>(player.stats().decoded_frames);
        player_fps = frames / player_s;

        start = Clock::now();
        run("ffmpeg -nostdin -hide_banner -loglevel error -i " + media().hd() +
            " -f rawvideo -pix_fmt rgba -y /dev/null");
        ffmpeg_fps = frames / seconds_since(start);
    }
    state.counters["player_fps"] = player_fps;
    state.counters["ffmpeg_fps"] = ffmpeg_fps;
    state.counters["player_vs_ffmpeg"] = ffmpeg_fps > 0 ? player_fps / ffmpeg_fps : 0;
}
BENCHMARK(BM_DecodeThroughput1080p)->Iterations(1)->Unit(benchmark::kSecond);

struct Tick {
    double wall_s;
    double consumed;  // frames the device had played by then
};

// When the device played frame `frame`, interpolated between the updates around it.
double wall_time_of(const std::vector<Tick>& ticks, double frame) {
    for (size_t t = 0; t < ticks.size(); ++t) {
        if (ticks[t].consumed < frame) continue;
        if (t == 0) return ticks[0].wall_s;
        double span = ticks[t].consumed - ticks[t - 1].consumed;
        double part = span > 0 ? (frame - ticks[t - 1].consumed) / span : 0;
        return ticks[t - 1].wall_s + part * (ticks[t].wall_s - ticks[t - 1].wall_s);
    }
    return ticks.empty() ? 0 : ticks.back().wall_s;
}

// Plays the flash-and-beep clip in real time at 60 host frames a second, each
// frame moving the host clock (and the device) by the real time it took. A
// flash counts when an update presents it (its wall time); a beep when the
// device has played its first sample (interpolated between frames).
void BM_AvOffsetAndPresentationLag(benchmark::State& state) {
    if (!media().ok()) {
        state.SkipWithError("could not make the clips with ffmpeg");
        return;
    }
    std::vector<double> offsets, lags;
    for (auto _ : state) {
        BenchHost host;
        kelvane::devhost::AudioStreamOptions options;
        options.buffer_s = 0.2;
        host.host().service<kelvane::devhost::AudioStreams>().set_options(options);
        MediaPlayer player;
        player.set_host(host.object());
        if (!open_and_wait(player, request(media().sync()))) {
            state.SkipWithError("open failed");
            return;
        }
        player.play();
        std::vector<Tick> ticks;
        std::vector<double> flashes;
        bool lit = false;
        uint64_t presented = 0;
        auto start = Clock::now(), last = start;
        while (player.play_state() == PlayState::playing && seconds_since(start) < 30) {
            std::this_thread::sleep_until(last + std::chrono::microseconds(16667));
            auto now = Clock::now();
            double dt = std::chrono::duration<double>(now - last).count();
            last = now;
            host.host().frames().run(dt);
            player.update(dt);
            double wall = std::chrono::duration<double>(now - start).count();
            if (auto s = host.stream()) ticks.push_back({wall, static_cast<double>(s->consumed_frames())});
            if (player.presented_frames() != presented) {
                presented = player.presented_frames();
                bool bright = kelvane::tests::mean_luma(player.current_frame()) > 128;
                if (bright && !lit) flashes.push_back(wall);
                lit = bright;
            }
            if (player.has_frame()) lags.push_back(player.position() - player.current_frame().pts_s);
        }
        std::vector<float> heard = host.stream() ? host.stream()->consumed() : std::vector<float>{};
        player.stop();
        // Beep onsets in the device's samples, then in wall time.
        std::vector<double> beeps;
        size_t quiet = 4801;
        for (size_t i = 0; i < heard.size(); i += 2) {
            if (std::fabs(heard[i]) > 0.1f) {
                if (quiet > 4800) beeps.push_back(wall_time_of(ticks, static_cast<double>(i / 2)));
                quiet = 0;
            } else {
                ++quiet;
            }
        }
        // Each flash against the nearest beep.
        for (double f : flashes) {
            double best = 1e9;
            for (double b : beeps) {
                if (std::fabs(f - b) < std::fabs(best)) best = f - b;
            }
            if (std::fabs(best) < 0.5) offsets.push_back(best);
        }
    }
    std::vector<double> magnitudes;
    for (double o : offsets) magnitudes.push_back(std::fabs(o));
    state.counters["flashes"] = static_cast<double>(offsets.size());
    state.counters["av_offset_mean_ms"] = mean(offsets) * 1000;
    state.counters["av_offset_p95_ms"] = percentile(magnitudes, 0.95) * 1000;
    state.counters["lag_mean_ms"] = mean(lags) * 1000;
    state.counters["lag_p95_ms"] = percentile(lags, 0.95) * 1000;
}
BENCHMARK(BM_AvOffsetAndPresentationLag)->Iterations(1)->Unit(benchmark::kSecond);

// Resident memory that one playing 1080p player adds, at its peak over 4 s
// of real-time playback: from a file (the short frame queue) and from HLS
// (the long one, bounded by bytes).
void resident_while_playing(benchmark::State& state, bool hls) {
    if (!media().ok()) {
        state.SkipWithError("could not make the clips with ffmpeg");
        return;
    }
    double peak_mb = 0, before_mb = 0;
    for (auto _ : state) {
        kelvane::tests::MediaServer server(media().dir());
        if (hls && !server.start()) {
            state.SkipWithError("no local server");
            return;
        }
        BenchHost host;
        before_mb = resident_mb();
        {
            MediaPlayer player;
            player.set_host(host.object());
            if (!open_and_wait(player, request(hls ? server.url("hls/index.m3u8") : media().hd()))) {
                state.SkipWithError("open failed");
                return;
            }
            player.play();
            auto start = Clock::now(), last = start;
            while (player.play_state() == PlayState::playing && seconds_since(start) < 4) {
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
                auto now = Clock::now();
                double dt = std::chrono::duration<double>(now - last).count();
                last = now;
                host.host().frames().run(dt);
                player.update(dt);
                peak_mb = std::max(peak_mb, resident_mb());
            }
        }
    }
    state.counters["resident_added_mb"] = peak_mb - before_mb;
    // The ffmpeg program only decoding the same clip (no pictures kept), in the same run.
    state.counters["ffmpeg_decode_peak_mb"] = ffmpeg_peak_mb({"-i", media().hd(), "-f", "null", "-"});
}

void BM_ResidentMemory1080pFile(benchmark::State& state) {
    resident_while_playing(state, false);
}
void BM_ResidentMemory1080pHls(benchmark::State& state) {
    resident_while_playing(state, true);
}
BENCHMARK(BM_ResidentMemory1080pFile)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ResidentMemory1080pHls)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
