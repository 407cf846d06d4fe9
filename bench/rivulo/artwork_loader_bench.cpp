// What a cover image costs. Fetching and decoding a 1000 x 1000 JPEG through
// the artwork loader from a plain HTTP server on loopback, from the request to
// the taken completion, against decoding the
// same bytes with stbi_load_from_memory in the same run ("ratio" = loader /
// bare decode), with the loader's two steps alone beside it ("fetch_ms": the
// HTTP transfer; "decode_step_ms": the loader's decode into its image, which
// "decode_step_ratio" holds against the bare decode). And the host thread's share: taking four finished completions
// (which joins their four finished workers) and storing them in the artwork
// cache, against moving four pixel vectors of the same size ("ratio" = take
// and store / moves; "store_ratio" = the stores alone / moves, near 1 because
// pixels are moved, never copied; "copy_us" shows what copying would cost).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <httplib.h>

#include "rivulo/artwork/artwork_cache.h"
#include "rivulo/artwork/artwork_decode.h"
#include "rivulo/artwork/artwork_fetch.h"
#include "rivulo/artwork/artwork_loader.h"
#include "tests/support/bench_clock.h"

namespace {

using namespace kelvane::plugin::rivulo;
using kelvane::bench::Clock;
using kelvane::bench::seconds;

constexpr int side = 1000;

void append_bytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// A photo-like picture: smooth gradients with some texture, quality 90.
const std::string& cover_jpeg() {
    static const std::string bytes = [] {
        std::vector<uint8_t> rgb(static_cast<size_t>(side) * side * 3);
        size_t at = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                rgb[at++] = static_cast<uint8_t>(x * 255 / side);
                rgb[at++] = static_cast<uint8_t>(y * 255 / side);
                rgb[at++] = static_cast<uint8_t>((x * y) >> 6);
            }
        }
        std::string out;
        stbi_write_jpg_to_func(append_bytes, &out, side, side, 3, rgb.data(), 90);
        return out;
    }();
    return bytes;
}

// Serves the cover at /cover.jpg on 127.0.0.1 (any query) until it goes.
class CoverServer {
public:
    CoverServer() {
        server_.set_tcp_nodelay(true);
        server_.Get("/cover.jpg", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(cover_jpeg(), "image/jpeg");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~CoverServer() {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/cover.jpg"; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

bool take_one(ArtworkLoader& loader, std::vector<ArtworkCompletion>& taken) {
    const auto give_up = Clock::now() + std::chrono::seconds(30);
    do {
        loader.take_completions(taken);
        if (!taken.empty()) return true;
        std::this_thread::yield();
    } while (Clock::now() < give_up);
    return false;
}

void BM_FetchAndDecodeAgainstDecode(benchmark::State& state) {
    CoverServer cover;
    ArtworkLoader loader{ServiceLogger{}};
    const std::string url = cover.url();
    const std::string& bytes = cover_jpeg();
    std::vector<ArtworkCompletion> taken;
    const WebClientSettings web = ArtworkSettings{}.web;
    double loader_s = 0;
    double decode_s = 0;
    double fetch_s = 0;
    double step_s = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!loader.request(url) || !take_one(loader, taken) || !taken[0].ok) {
            state.SkipWithError("the cover did not load");
            break;
        }
        const auto t1 = Clock::now();
        int width = 0;
        int height = 0;
        int channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                                static_cast<int>(bytes.size()), &width, &height, &channels, 4);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
        const auto t2 = Clock::now();
        const ArtworkFetch fetch = fetch_artwork(url, nullptr, web);
        const auto t3 = Clock::now();
        const ArtworkDecode decode = decode_artwork(fetch.bytes, ArtworkSettings{}.max_side);
        const auto t4 = Clock::now();
        if (!fetch.ok || !decode.ok) {
            state.SkipWithError("a step failed");
            break;
        }
        benchmark::DoNotOptimize(decode.image.pixels.data());
        loader_s += seconds(t1 - t0);
        decode_s += seconds(t2 - t1);
        fetch_s += seconds(t3 - t2);
        step_s += seconds(t4 - t3);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["loader_ms"] = loader_s / n * 1e3;
    state.counters["bare_decode_ms"] = decode_s / n * 1e3;
    state.counters["fetch_ms"] = fetch_s / n * 1e3;
    state.counters["decode_step_ms"] = step_s / n * 1e3;
    state.counters["ratio"] = decode_s > 0 ? loader_s / decode_s : 0.0;
    state.counters["decode_step_ratio"] = decode_s > 0 ? step_s / decode_s : 0.0;
}
BENCHMARK(BM_FetchAndDecodeAgainstDecode)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TakeAndStoreAgainstMoves(benchmark::State& state) {
    CoverServer cover;
    ArtworkLoader loader{ServiceLogger{}};
    ArtworkCache cache;
    const std::vector<std::string> urls = {cover.url() + "?1", cover.url() + "?2", cover.url() + "?3",
                                           cover.url() + "?4"};
    std::vector<ArtworkCompletion> taken;
    std::vector<std::vector<uint8_t>> sources(4);
    std::vector<std::vector<uint8_t>> targets(4);
    std::vector<std::vector<uint8_t>> copies(4);
    const size_t size = static_cast<size_t>(side) * side * 4;
    double take_s = 0;
    double store_s = 0;
    double move_s = 0;
    double copy_s = 0;
    for (auto _ : state) {
        for (const auto& url : urls) {
            if (!loader.request(url)) state.SkipWithError("a request was refused");
        }
        while (loader.unfinished() > 0) std::this_thread::yield();
        for (auto& source : sources) source.assign(size, 1);

        const auto t0 = Clock::now();
        loader.take_completions(taken);
        const auto t1 = Clock::now();
        for (auto& completion : taken) {
            if (completion.ok) {
                cache.store(completion.url, std::move(completion.image));
            } else {
                cache.mark_failed(completion.url);
            }
        }
        const auto t2 = Clock::now();
        for (size_t i = 0; i < sources.size(); ++i) targets[i] = std::move(sources[i]);
        benchmark::DoNotOptimize(targets.data());
        const auto t3 = Clock::now();
        for (size_t i = 0; i < targets.size(); ++i) copies[i] = targets[i];
        benchmark::DoNotOptimize(copies.data());
        const auto t4 = Clock::now();
        if (taken.size() != 4) state.SkipWithError("a completion went missing");
        take_s += seconds(t1 - t0);
        store_s += seconds(t2 - t1);
        move_s += seconds(t3 - t2);
        copy_s += seconds(t4 - t3);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["take_us"] = take_s / n * 1e6;
    state.counters["store_us"] = store_s / n * 1e6;
    state.counters["bare_moves_us"] = move_s / n * 1e6;
    state.counters["copy_us"] = copy_s / n * 1e6;
    state.counters["ratio"] = move_s > 0 ? (take_s + store_s) / move_s : 0.0;
    state.counters["store_ratio"] = move_s > 0 ? store_s / move_s : 0.0;
}
BENCHMARK(BM_TakeAndStoreAgainstMoves)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
