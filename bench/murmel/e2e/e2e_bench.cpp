// murmel end to end through the plug-ins: two kelvane-devhost processes with
// murmel (alice and bob) in a network of their own when the system allows one.
// Each figure comes with its baseline from the same run: Send to Delivered
// against a TCP round trip on loopback, attachment throughput against the
// transfer's pump limit and against raw TCP, a 100,000-message history against
// a short one. Every benchmark runs once (the hosts are real processes).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_hosts.h"
#include "murmel/e2e/devhost_peer.h"
#include "murmel/e2e/sqlite_rows.h"
#include "tests/murmel/support/earlier_releases.h"
#include "tests/support/temp_dir.h"

namespace {

using murmel_bench::wait_result;
using murmel_e2e::DevhostPeer;
using murmel_e2e::PeerSetup;
using Clock = std::chrono::steady_clock;

// The frame rate both peers start with; also the base of x_frame (a frame is 1000 / 120, about
// 8.33 ms) and of the pump limit.
constexpr int kFps = 120;
constexpr double kPumpBytesPerFrame = 4.0 * 49152.0;  // chunks a tick times their size
constexpr int kHistory = 100000;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// alice and bob, started once and shared by the benchmarks in order.
struct Pair {
    // Pair is static, so this folder outlives every benchmark. Each peer's root lies under it, and
    // a bob restarted with the same setup finds his earlier history.
    kelvane::test_support::TempDir dir{"murmel-bench"};
    std::unique_ptr<DevhostPeer> alice;
    std::unique_ptr<DevhostPeer> bob;
    // Set only when the whole trust sequence in BM_StartToVerified succeeds; the later benchmarks
    // refuse to run without it, so they depend on that one running first.
    bool trusted = false;

    PeerSetup setup(const std::string& name) {
        PeerSetup s;
        s.name = name;
        s.root = dir.path() + "/" + name;
        s.fps = kFps;
        return s;
    }
};

Pair& pair() {
    static Pair p;
    return p;
}

// Skips the benchmark and, given a peer, dumps that peer's transcript to stderr for diagnosis.
void fail(benchmark::State& state, const std::string& why, DevhostPeer* peer = nullptr) {
    state.SkipWithError(why.c_str());
    if (peer != nullptr) std::fprintf(stderr, "%s", peer->transcript().c_str());
}

void BM_StartToVerified(benchmark::State& state) {
    Pair& p = pair();
    for (auto _ : state) {
        const auto start = Clock::now();
        p.alice = std::make_unique<DevhostPeer>(p.setup("alice"));
        p.bob = std::make_unique<DevhostPeer>(p.setup("bob"));
        // Both ask whether to trust the other once its handshake verified it.
        const auto a = wait_result(p.alice->run("wait \"bob is connected\" 30", 60000));
        // The clock stops once alice sees bob and before bob's own wait, so ms is alice's side;
        // bob's wait only has to succeed.
        const double ms = ms_since(start);
        const auto b = wait_result(p.bob->run("wait \"alice is connected\" 30", 60000));
        if (!a || !b) return fail(state, "no verified session", p.alice.get());
        state.SetIterationTime(ms / 1000.0);
        state.counters["ms"] = ms;
        // One more than the frames the wait reported.
        state.counters["ticks"] = a->frames + 1;
        // Announces go out every 2 s: a first session within one interval is the expected shape.
        state.counters["x_announce_interval"] = ms / 2000.0;
        // Stops at the first failing step: Trust clicked on both sides, both logs confirming it,
        // murmel opened and the first list entry selected on both. A failure here reports nothing,
        // but leaves trusted false.
        p.trusted = p.alice->ok("click button:Trust") && p.bob->ok("click button:Trust") &&
                    p.alice->wait_log("Trusted bob") && p.bob->wait_log("Trusted alice") &&
                    p.alice->ok("open murmel") && p.bob->ok("open murmel") && p.alice->ok("select list: 0") &&
                    p.bob->ok("select list: 0");
    }
}

void BM_SendToDelivered(benchmark::State& state) {
    Pair& p = pair();
    if (!p.trusted) return fail(state, "the hosts are not trusting each other");
    // The baseline is measured once, over 200 rounds, before the loop.
    const double tcp_ms = murmel_bench::tcp_round_trip_ms(200);
    for (auto _ : state) {
        std::vector<double> ms;
        std::vector<int> ticks;
        for (int i = 0; i < 20; ++i) {
            if (!p.alice->ok("replace text_area: \"message " + std::to_string(i) + "\"")) break;
            // The clock starts after the text is replaced, so only the click and the delivery are
            // timed.
            const auto start = Clock::now();
            if (!p.alice->ok("click button:Send")) break;
            // Delivered once no card of alice's says Sent any more.
            const auto gone = wait_result(p.alice->run("wait-gone \"\xE2\x80\xA2 Sent\\\"\" 10"));
            if (!gone) return fail(state, "a message was not delivered", p.alice.get());
            ms.push_back(ms_since(start));
            ticks.push_back(gone->frames + 1);
        }
        // A break from either ok call leaves fewer than 20 samples.
        if (ms.size() < 20) return fail(state, "sending failed", p.alice.get());
        std::sort(ms.begin(), ms.end());
        std::sort(ticks.begin(), ticks.end());
        // Of 20 sorted samples index 10 is the median, and the iteration time is that median, not
        // the total.
        state.SetIterationTime(ms[ms.size() / 2] / 1000.0);
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["median_ticks"] = ticks[ticks.size() / 2];
        state.counters["tcp_rtt_ms"] = tcp_ms;
        state.counters["x_tcp_rtt"] = tcp_ms > 0 ? ms[ms.size() / 2] / tcp_ms : 0;
        // A 25 ms median over an 8.33 ms frame gives 3.0.
        state.counters["x_frame"] = ms[ms.size() / 2] / (1000.0 / kFps);
    }
}

void BM_AttachmentThroughput(benchmark::State& state) {
    Pair& p = pair();
    if (!p.trusted) return fail(state, "the hosts are not trusting each other");
    // 16 << 20 = 16,777,216 bytes from a generator with a fixed seed, so every run sends the same
    // bytes.
    const size_t size = 16u << 20;
    std::string bytes(size, '\0');
    std::mt19937 random(11);
    for (char& c : bytes) c = static_cast<char>(random());
    const std::string file = p.dir.write("big.bin", bytes);
    // Raw TCP moving the same number of bytes, measured once before the loop.
    const double tcp = murmel_bench::tcp_throughput(size);
    for (auto _ : state) {
        const auto start = Clock::now();
        // Timed from the drop on alice to bob's log naming the file, so reading and writing the
        // file are included.
        if (!p.alice->ok("drop 0 " + murmel_e2e::quoted(file))) return fail(state, "drop failed", p.alice.get());
        if (!wait_result(p.bob->run("wait-log \"Received: big.bin\" 120", 180000)))
            return fail(state, "the file did not arrive", p.bob.get());
        const double seconds = ms_since(start) / 1000.0;
        state.SetIterationTime(seconds);
        const double rate = static_cast<double>(size) / seconds;
        state.counters["MiB_per_s"] = rate / (1 << 20);
        // 16 MiB in 2 s is 8,388,608 bytes a second, which gives x_pump_limit ≈ 0.36.
        state.counters["x_pump_limit"] = rate / (kPumpBytesPerFrame * kFps);
        state.counters["x_raw_tcp"] = tcp > 0 ? rate / tcp : 0;
    }
}

// Bob alone, restarted on his history: spawn to the conversation's newest
// message shown, and his resident memory then.
struct Opened {
    double ms = 0;
    long kib = 0;
};
std::optional<Opened> open_history(Pair& p, const std::string& newest) {
    const auto start = Clock::now();
    // Same setup, same root: the new bob opens the history the earlier one stored.
    p.bob = std::make_unique<DevhostPeer>(p.setup("bob"));
    if (!p.bob->ok("open murmel") || !p.bob->ok("select list: 0") ||
        !wait_result(p.bob->run("wait " + murmel_e2e::quoted(newest) + " 60", 120000)))
        return std::nullopt;
    // Memory is read while bob still runs, before he quits. Alice has already quit in the only
    // caller, so the highest-pid kelvane-devhost child is taken as bob.
    Opened o{ms_since(start), murmel_bench::resident_kib(murmel_bench::child_named("kelvane-devhost"))};
    // A non-zero exit discards the measurement.
    if (p.bob->quit() != 0) return std::nullopt;
    return o;
}

void BM_OpenLargeHistory(benchmark::State& state) {
    Pair& p = pair();
    if (!p.trusted) return fail(state, "the hosts are not trusting each other");
    // The "template" message becomes the row the SQL below copies; bob waiting for it makes sure
    // it is stored on his side.
    p.alice->send("template");
    p.bob->wait("\"template\"");
    p.alice->quit();
    p.alice.reset();
    p.bob->quit();
    // Filled while neither host runs: both have quit above.
    const std::string db = murmel_e2e::chat_database(p.bob->murmel_dir());
    // The baseline: the same open on the short history, waiting for the template itself.
    const auto small = open_history(p, "template");
    if (!small) return fail(state, "bob did not open his short history", p.bob.get());
    // The history grows to 100,000 messages like the template alice sent.
    const std::string filled = murmel_test::run_sql(
        db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kHistory) +
                ") INSERT INTO messages (id, conversation_id, sender_node_id, sender_name, created_at_ms, kind, "
                "delivery_state, payload_json) SELECT 1000003 * i + 17, t.conversation_id, t.sender_node_id, "
                "t.sender_name, t.created_at_ms + i, t.kind, t.delivery_state, "
                "replace(t.payload_json, 'template', 'history ' || i) FROM n, (SELECT * FROM messages WHERE "
                "payload_json LIKE '%\"template\"%' LIMIT 1) t");
    // An empty result from run_sql counts as success; anything else is the error text.
    if (!filled.empty()) return fail(state, "filling the history: " + filled);
    const auto count = murmel_e2e::sqlite_rows(db, "SELECT count(*) FROM messages");
    // At least kHistory rows: the copies plus the messages already there.
    if (count.empty() || std::stol(count[0]) < kHistory) return fail(state, "the history was not filled");
    for (auto _ : state) {
        const auto large = open_history(p, "history " + std::to_string(kHistory));
        if (!large) return fail(state, "bob did not open his long history", p.bob.get());
        state.SetIterationTime(large->ms / 1000.0);
        state.counters["first_panel_ms"] = large->ms;
        state.counters["rss_MiB"] = static_cast<double>(large->kib) / 1024.0;
        // Ratios against the short history: 900 ms against 300 ms gives 3.0.
        state.counters["x_short_history_ms"] = large->ms / small->ms;
        state.counters["x_short_history_rss"] = static_cast<double>(large->kib) / static_cast<double>(small->kib);
    }
}

// They run in the order they are registered here. Each runs once, since the later ones use the
// peers and the trust the earlier ones set up.
BENCHMARK(BM_StartToVerified)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendToDelivered)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttachmentThroughput)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLargeHistory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The private network is entered before any benchmark starts its peers.
int main(int argc, char** argv) {
    return murmel_bench::run_in_private_network(argc, argv);
}
