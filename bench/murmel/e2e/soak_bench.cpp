// One murmel host in kelvane-devhost against 64 test endpoints in a network of
// their own: they connect, chat and leave in turn for --soak-seconds (600 by
// default), while the host's panel stays open on the conversation with one
// more endpoint that stays, and the host sends it a message a second.
// Reported: the host's resident memory and open descriptors at the
// end against after the first minute (the goal: within 5%), its frame time
// p99, and that it caught no fault and shut down cleanly.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench_hosts.h"
#include "murmel/e2e/devhost_peer.h"
#include "murmel/e2e/private_network.h"
#include "tests/murmel/transport/endpoint_process.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPeers = 64;
constexpr int kAtOnce = 16;  // endpoints running at any moment
double g_soak_seconds = 600.0;

struct Sample {
    long kib = 0;
    long fds = 0;
};

void BM_Soak(benchmark::State& state) {
    std::string why;
    if (!murmel_e2e::enter_private_network(&why)) {
        state.SkipWithError(("the soak needs a private network namespace: " + why).c_str());
        return;
    }
    kelvane::test_support::TempDir dir("murmel-soak");
    murmel_e2e::PeerSetup setup;
    setup.name = "host";
    setup.root = dir.path() + "/host";
    setup.fps = 60;
    murmel_e2e::DevhostPeer host(setup);
    if (!host.wait_log("transport started OK") || !host.ok("open murmel")) {
        state.SkipWithError("the host did not start");
        return;
    }
    // The conversation the panel shows: trusted before the churn begins, so
    // that its prompt is the only one.
    murmel_test::EndpointProcess steady(
        std::vector<std::string>{"--name", "steady", "--seed-file", dir.path() + "/seed-steady", "--auto-connect",
                                 "--max-seconds", std::to_string(static_cast<int>(g_soak_seconds) + 300)},
        std::vector<std::string>{},
        std::vector<kelvane::test_support::EnvChange>{{"KELVANE_MURMEL_BROADCAST", "127.255.255.255"}});
    if (!host.wait("steady is connected. Trust this peer only if", 60) || !host.ok("click button:Trust") ||
        !host.wait_log("Trusted steady") || !host.select_conversation("steady")) {
        state.SkipWithError("the host did not open the steady conversation");
        return;
    }
    const pid_t pid = murmel_bench::child_named("kelvane-devhost");
    const double first_minute = std::min(60.0, g_soak_seconds / 2);
    for (auto _ : state) {
        const auto start = Clock::now();
        auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
        std::deque<std::pair<std::unique_ptr<murmel_test::EndpointProcess>, double>> running;  // with its end time
        Sample early{};
        bool sampled = false;
        long sessions = 0;
        long sent = 0;
        int next = 0;
        while (elapsed() < g_soak_seconds) {
            // Each endpoint stays a few seconds: it finds the host, connects, chats, leaves.
            while (static_cast<int>(running.size()) < kAtOnce) {
                const int slot = next++ % kPeers;
                auto peer = std::make_unique<murmel_test::EndpointProcess>(
                    std::vector<std::string>{"--name", "peer" + std::to_string(slot), "--seed-file",
                                             dir.path() + "/seed" + std::to_string(slot), "--auto-connect",
                                             "--max-seconds", "30"},
                    std::vector<std::string>{},
                    std::vector<kelvane::test_support::EnvChange>{{"KELVANE_MURMEL_BROADCAST", "127.255.255.255"}});
                running.emplace_back(std::move(peer), elapsed() + 4.0 + (slot % 5));
            }
            for (auto& [peer, until] : running) {
                auto est = peer->wait_for_event("established", 5);
                if (est && peer->events().size() < 1000) {
                    peer->command("send " + std::to_string(murmel_test::node_id_of(*est)) + " {\"hello\":1}");
                }
            }
            while (!running.empty() && running.front().second <= elapsed()) {
                auto& peer = *running.front().first;
                sessions += peer.wait_for_event("established", 5) ? 1 : 0;
                peer.command("quit");
                peer.wait_exit(5000);
                running.pop_front();
            }
            if (!sampled && elapsed() >= first_minute) {
                early = {murmel_bench::resident_kib(pid), murmel_bench::open_descriptors(pid)};
                host.run("frame-stats");
                sampled = true;
            }
            if (elapsed() >= static_cast<double>(sent)) {
                sent += host.send("message " + std::to_string(sent)) ? 1 : 0;
            }
            // Read what the steady endpoint printed, so that its pipe never fills.
            steady.wait_for([](const murmel_test::json&) { return false; }, 5);
            steady.forget_events();
            host.run("echo tick", 10000);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        for (auto& [peer, until] : running) peer->command("quit");
        for (auto& [peer, until] : running) peer->wait_exit(5000);
        running.clear();
        // A moment for the host to see them gone.
        host.run("frames 240");
        const Sample late{murmel_bench::resident_kib(pid), murmel_bench::open_descriptors(pid)};
        const auto stats = host.run("frame-stats");
        const auto faults = host.run("faults");
        state.SetIterationTime(elapsed());
        state.counters["sessions"] = static_cast<double>(sessions);
        state.counters["panel_messages"] = static_cast<double>(sent);
        state.counters["rss_MiB_first_minute"] = static_cast<double>(early.kib) / 1024.0;
        state.counters["rss_MiB_end"] = static_cast<double>(late.kib) / 1024.0;
        state.counters["x_rss"] = early.kib > 0 ? static_cast<double>(late.kib) / static_cast<double>(early.kib) : 0;
        state.counters["fds_first_minute"] = static_cast<double>(early.fds);
        state.counters["fds_end"] = static_cast<double>(late.fds);
        std::smatch m;
        const std::string stats_line = stats && !stats->empty() ? stats->back() : std::string();
        if (std::regex_search(stats_line, m, std::regex(R"(p99 ([0-9.]+) ms)")))
            state.counters["tick_p99_ms"] = std::stod(m[1]);
        const bool no_fault = faults && faults->size() == 1 && faults->front() == "(no faults)";
        state.counters["faults"] = no_fault ? 0 : 1;
        if (!no_fault) std::fprintf(stderr, "%s", host.transcript().c_str());
        std::printf(
            "RSS %.1f MiB after the first minute, %.1f MiB at the end (x%.3f); open descriptors %ld, then %ld\n",
            static_cast<double>(early.kib) / 1024.0, static_cast<double>(late.kib) / 1024.0,
            state.counters["x_rss"].value, early.fds, late.fds);
    }
    steady.command("quit");
    steady.wait_exit(5000);
    const int status = host.quit();
    if (status != 0) state.SkipWithError(("the host ended with status " + std::to_string(status)).c_str());
}

BENCHMARK(BM_Soak)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    // --soak-seconds N is ours; the rest goes to the benchmark library.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--soak-seconds=", 15) == 0) {
            g_soak_seconds = std::max(10.0, std::atof(argv[i] + 15));
            continue;
        }
        rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
