// Sealing and opening of large application frames against libsodium's bare
// XChaCha20-Poly1305 on the same buffers, timed side by side in one run. The
// "ratio" counter is channel time over bare AEAD time (1.0 = no overhead).

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <span>

#include "murmel/protocol/channel.h"
#include "murmel/protocol/frame.h"
#include "tests/support/bench_clock.h"

namespace {

using namespace kelvane::plugin::murmel;
using kelvane::bench::Clock;
using kelvane::bench::seconds;

// Returns two fixed 32-byte halves, one filled with i*7 and one with i*13+1 (each truncated to a
// byte, so at i = 31 the second gives 404 - 256 = 148). first_side swaps their order, so
// keys(true) and keys(false) hold the same halves in opposite positions, which is how BM_Open
// gives its sender and receiver matching keys.
std::array<uint8_t, 64> keys(bool first_side) {
    std::array<uint8_t, 64> k{};
    for (size_t i = 0; i < 32; ++i) {
        k[first_side ? i : i + 32] = static_cast<uint8_t>(i * 7);
        k[first_side ? i + 32 : i] = static_cast<uint8_t>(i * 13 + 1);
    }
    return k;
}

// Payload byte i is i*31 truncated to 8 bits (byte 9 is 279 - 256 = 23), so the data is not all
// zero. It is wrapped as a blob_chunk frame on stream 1.
Bytes app_frame(size_t payload_size) {
    Bytes payload(payload_size);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 31);
    return encode_frame_with_stream(FrameType::blob_chunk, 1, payload);
}

// The ratio falls back to 0 when bare_s is 0, which avoids a division by zero. Throughput is
// payload / 2^20 * iterations / seconds: a 64 KiB payload is 0.0625 MiB, so 1000 iterations in
// 0.05 s give 1250 MiB/s.
void report(benchmark::State& state, double channel_s, double bare_s, size_t payload) {
    state.counters["ratio"] = bare_s > 0 ? channel_s / bare_s : 0.0;
    state.counters["channel_MiBps"] = benchmark::Counter(static_cast<double>(payload) / (1024.0 * 1024.0) *
                                                         static_cast<double>(state.iterations()) / channel_s);
    state.counters["bare_MiBps"] = benchmark::Counter(static_cast<double>(payload) / (1024.0 * 1024.0) *
                                                      static_cast<double>(state.iterations()) / bare_s);
}

void BM_Seal(benchmark::State& state) {
    if (sodium_init() < 0) state.SkipWithError("libsodium did not start");
    const size_t n = static_cast<size_t>(state.range(0));
    const Bytes frame = app_frame(n);
    ChannelState channel;
    channel.init(keys(true));
    // The bare baseline: same key, same nonce layout, same additional data.
    Bytes ct(n);
    std::array<uint8_t, 16> tag{};
    std::array<uint8_t, 24> nonce{};
    double channel_s = 0;
    double bare_s = 0;
    // Only the channel's time goes to SetIterationTime, so the reported time is the channel's own.
    // The bare time is summed apart and is used only for the ratio and bare_MiBps.
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Bytes env = seal_app_frame(channel, frame);
        const auto t1 = Clock::now();
        // Encrypts the n bytes after the frame's first 12, with those 12 bytes as additional data,
        // under an all-zero nonce and the channel's send key. ct and tag are overwritten on every
        // iteration.
        crypto_aead_xchacha20poly1305_ietf_encrypt_detached(ct.data(), tag.data(), nullptr, frame.data() + 12, n,
                                                            frame.data(), 12, nullptr, nonce.data(),
                                                            channel.send_key.data());
        const auto t2 = Clock::now();
        // Keeps both outputs live, so neither encryption can be dropped as unused.
        benchmark::DoNotOptimize(env.data());
        benchmark::DoNotOptimize(ct.data());
        channel_s += seconds(t1 - t0);
        bare_s += seconds(t2 - t1);
        state.SetIterationTime(seconds(t1 - t0));
    }
    report(state, channel_s, bare_s, n);
}

void BM_Open(benchmark::State& state) {
    if (sodium_init() < 0) state.SkipWithError("libsodium did not start");
    const size_t n = static_cast<size_t>(state.range(0));
    ChannelState sender;
    ChannelState receiver;
    sender.init(keys(true));
    receiver.init(keys(false));
    // The envelope is sealed once, outside the loop, so only opening is timed.
    const Bytes env = seal_app_frame(sender, app_frame(n));
    // Skips the frame header and keeps only the envelope that open_envelope takes.
    const std::span<const uint8_t> payload = std::span(env).subspan(kFrameHeaderSize);
    // The envelope was sealed at counter 0, whose nonce is all zero.
    const std::array<uint8_t, 24> nonce{};
    Bytes plain(n);
    double channel_s = 0;
    double bare_s = 0;
    OpenedAppFrame out;
    for (auto _ : state) {
        // Puts the receiver back at counter 0 on each iteration, the counter this one envelope was
        // sealed at, so every open matches it.
        receiver.recv_counter = 0;
        const auto t0 = Clock::now();
        const bool ok = open_envelope(receiver, payload, out);
        const auto t1 = Clock::now();
        // Inside the envelope, bytes 0 to 11 are the additional data, bytes 12 to 27 the 16-byte
        // tag, and the n-byte ciphertext starts at 12 + 16 = 28.
        const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt_detached(plain.data(), nullptr, payload.data() + 28,
                                                                           n, payload.data() + 12, payload.data(), 12,
                                                                           nonce.data(), receiver.recv_key.data());
        const auto t2 = Clock::now();
        if (!ok || rc != 0) state.SkipWithError("envelope did not open");
        benchmark::DoNotOptimize(out.payload.data());
        benchmark::DoNotOptimize(plain.data());
        channel_s += seconds(t1 - t0);
        bare_s += seconds(t2 - t1);
        state.SetIterationTime(seconds(t1 - t0));
    }
    report(state, channel_s, bare_s, n);
}

// Each benchmark runs at 48 KiB and 64 KiB payloads, and with UseManualTime the time it reports
// comes from SetIterationTime.
BENCHMARK(BM_Seal)->Arg(48 * 1024)->Arg(64 * 1024)->UseManualTime();
BENCHMARK(BM_Open)->Arg(48 * 1024)->Arg(64 * 1024)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
