// One murmel host in kelvane-devhost, in a network of its own, against
// strangers who use as many identities and addresses as they like: each
// attack runs for --strangers-seconds (60 by default) against a host of its
// own. Reported for each: the log lines a minute and the megabytes of log an
// hour it makes the host write (its log file), the host's CPU (percent of one
// core), the conversations and trust rows its databases hold at the end and
// the trust rows the attack made it write; and
// what the attack is about: the sessions made, the dials the host made, the
// seconds until a real peer announcing during a flood of announces is
// connected, the seconds until 24 hosts sharing the host's IP all are.
// Every packet stays on loopback; every loop ends with the attack's time.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_hosts.h"
#include "murmel/e2e/devhost_peer.h"
#include "murmel/e2e/private_network.h"
#include "murmel/e2e/sqlite_rows.h"
#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/transport/net/ipv4.h"
#include "murmel/transport/net/socket_handle.h"
#include "murmel/transport/net/udp_socket.h"
#include "murmel/transport/support/answering_peer.h"
#include "murmel/transport/support/scripted_session.h"
#include "murmel/transport/support/test_identity.h"
#include "murmel/transport/support/wire_socket.h"
#include "tests/support/temp_dir.h"

namespace {

namespace murmel = kelvane::plugin::murmel;
namespace net = kelvane::plugin::murmel::net;
namespace FrameType = kelvane::plugin::murmel::FrameType;
using Clock = std::chrono::steady_clock;
using murmel_testkit::AnsweringPeer;
using murmel_testkit::ScriptedSession;
using murmel_testkit::WireSocket;

constexpr uint16_t kDiscoveryPort = 43890;
double g_seconds = 60.0;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Nothing to tick: the host runs by itself.
void no_tick(double) {}

struct LogSize {
    size_t lines = 0;
    size_t bytes = 0;
};

LogSize log_size(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    LogSize size;
    std::string line;
    while (std::getline(in, line)) {
        ++size.lines;
        size.bytes += line.size() + 1;
    }
    return size;
}

// The host under attack, from its start to its quit.
class Target {
public:
    Target() : dir_("murmel-strangers"), host_(setup(dir_.path())) {}

    bool start() {
        if (!host_.wait_log("transport started OK") || !host_.ok("open murmel")) return false;
        pid_ = murmel_bench::child_named("kelvane-devhost");
        port_ = static_cast<uint16_t>(host_.listen_port());
        return pid_ != 0 && port_ != 0;
    }
    uint16_t port() const { return port_; }

    // From here the attack is measured.
    void begin() {
        before_ = log_size(log_path());
        // No database yet counts as no row.
        trust_rows_before_ = std::max(0.0, count_rows(trust_database(), "peer_trust"));
        cpu_before_ = murmel_bench::cpu_ms(pid_);
        started_ = Clock::now();
    }
    // The figures from begin() to now, into the benchmark's counters.
    void report(benchmark::State& state) {
        const double seconds = seconds_since(started_);
        const double cpu = murmel_bench::cpu_ms(pid_) - cpu_before_;
        const LogSize after = log_size(log_path());
        const double lines = static_cast<double>(after.lines - std::min(after.lines, before_.lines));
        const double bytes = static_cast<double>(after.bytes - std::min(after.bytes, before_.bytes));
        state.counters["log_lines_a_minute"] = lines * 60.0 / seconds;
        state.counters["log_MB_an_hour"] = bytes * 3600.0 / seconds / 1e6;
        state.counters["host_cpu_percent"] = cpu / 10.0 / seconds;
        state.counters["conversations_stored"] = count_rows(chat_database(), "conversations");
        const double trust_rows = count_rows(trust_database(), "peer_trust");
        state.counters["trust_rows_stored"] = trust_rows;
        state.counters["trust_rows_written"] = trust_rows - trust_rows_before_;
        state.SetIterationTime(seconds);
    }
    bool quit() { return host_.quit() == 0; }

private:
    static murmel_e2e::PeerSetup setup(const std::string& root) {
        murmel_e2e::PeerSetup s;
        s.name = "host";
        s.root = root + "/host";
        s.fps = 60;
        return s;
    }
    std::string log_path() const { return dir_.path() + "/host/profile/logs/kelvane.log"; }
    std::string chat_database() { return murmel_e2e::chat_database(host_.murmel_dir()); }
    std::string trust_database() { return host_.murmel_dir() + "/peer_security.db"; }
    static double count_rows(const std::string& db, const std::string& table) {
        const auto rows = murmel_e2e::sqlite_rows(db, "SELECT count(*) FROM " + table);
        return rows.size() == 1 ? std::atof(rows[0].c_str()) : -1.0;
    }

    kelvane::test_support::TempDir dir_;
    murmel_e2e::DevhostPeer host_;
    pid_t pid_ = 0;
    uint16_t port_ = 0;
    LogSize before_;
    double trust_rows_before_ = 0.0;
    double cpu_before_ = 0.0;
    Clock::time_point started_;
};

// Runs one attack against a host of its own: `attack` is called until the
// attack's time is over, each call one round of it.
void run_attack(benchmark::State& state, const std::function<void(Target&, benchmark::State&)>& attack) {
    for (auto _ : state) {
        Target target;
        if (!target.start()) {
            state.SkipWithError("the host did not start");
            return;
        }
        target.begin();
        attack(target, state);
        target.report(state);
        if (!target.quit()) state.SkipWithError("the host did not end cleanly");
    }
}

bool attack_time_left(Clock::time_point start) {
    return seconds_since(start) < g_seconds;
}

// A session with the identity of `seed` from `from`: its handshake, then,
// `stay` later, a goodbye and the end of the connection.
bool one_session(Target& target, const std::array<uint8_t, 32>& seed, const std::string& from,
                 std::chrono::milliseconds stay = std::chrono::milliseconds(0)) {
    ScriptedSession session(target.port(), no_tick, seed, from);
    session.established = {};
    if (!session.establish()) return false;
    std::this_thread::sleep_for(stay);
    static_cast<void>(session.wire.send_frame(FrameType::goodbye, "{}"));
    session.wire.close();
    return true;
}

void BM_ANewIdentityForEachSession(benchmark::State& state) {
    run_attack(state, [](Target& target, benchmark::State& s) {
        const auto start = Clock::now();
        double sessions = 0;
        for (uint64_t i = 0; attack_time_left(start); ++i)
            sessions += one_session(target, murmel_testkit::seed_numbered(i), "127.0.0.1");
        s.counters["sessions"] = sessions;
    });
}

// Announces of invented node ids from another loopback address than 127.0.0.1.
class Flood {
public:
    explicit Flood(const std::string& from) : socket_(murmel_testkit::udp_socket_from(from)) {}
    bool ok() const { return socket_.valid(); }
    // At `tcp_port` 9 (nothing listens there); at 0 the host does not dial it.
    void announce(uint64_t node_id, uint16_t tcp_port = 9) {
        const std::string text = R"({"caps":31,"magic":"KM","name":"flood","node_id":)" + std::to_string(node_id) +
                                 R"(,"tcp_port":)" + std::to_string(tcp_port) + R"(,"v":1})";
        static_cast<void>(
            net::udp_send_to(socket_, *net::parse_ipv4("127.0.0.1"), kDiscoveryPort, text.data(), text.size()));
    }

private:
    net::SocketHandle socket_;
};

// A new identity for each session that first announces itself, with no port
// to dial, from one of 64 loopback addresses in turn, and stays three of the
// host's frames once its handshake is done, so that the host lists it
// verified: what that makes the host write, trust rows included.
void BM_ANewAnnouncedIdentityForEachSession(benchmark::State& state) {
    run_attack(state, [](Target& target, benchmark::State& s) {
        constexpr int kAddresses = 64;
        std::vector<Flood> announcers;
        for (int a = 0; a < kAddresses; ++a) {
            announcers.emplace_back("127.0.0." + std::to_string(2 + a));
            if (!announcers.back().ok()) {
                s.SkipWithError("cannot send from another loopback address");
                return;
            }
        }
        const auto start = Clock::now();
        double sessions = 0;
        for (uint64_t i = 0; attack_time_left(start); ++i) {
            const auto seed = murmel_testkit::seed_numbered(i);
            const int address = static_cast<int>(i % kAddresses);
            announcers[static_cast<size_t>(address)].announce(murmel_testkit::ScriptedInitiator(seed).node_id(), 0);
            sessions +=
                one_session(target, seed, "127.0.0." + std::to_string(2 + address), std::chrono::milliseconds(50));
        }
        s.counters["sessions"] = sessions;
    });
}

void BM_OneIdentityFrom39Addresses(benchmark::State& state) {
    run_attack(state, [](Target& target, benchmark::State& s) {
        const auto start = Clock::now();
        const auto seed = murmel_testkit::seed_numbered(1);
        double sessions = 0;
        for (int i = 0; attack_time_left(start); ++i)
            sessions += one_session(target, seed, "127.0.0." + std::to_string(2 + i % 39));
        s.counters["sessions"] = sessions;
    });
}

void BM_HandshakesWithABadSignature(benchmark::State& state) {
    run_attack(state, [](Target& target, benchmark::State& s) {
        const auto start = Clock::now();
        double handshakes = 0;
        while (attack_time_left(start)) {
            ScriptedSession session(target.port(), no_tick, 0x71);
            if (!session.hello_and_response(session.peer.hello())) continue;
            static_cast<void>(
                session.wire.send_frame(FrameType::auth_complete, murmel::build_auth_complete(std::string(128, '0'))));
            static_cast<void>(session.wire.wait_closed(session.pumper(), 2000));
            ++handshakes;
        }
        s.counters["sessions"] = handshakes;
    });
}

void BM_FifteenPendingHandshakesAndTheSixteenthFlipping(benchmark::State& state) {
    run_attack(state, [](Target& target, benchmark::State& s) {
        const auto start = Clock::now();
        std::vector<WireSocket> held;
        double flips = 0;
        while (attack_time_left(start)) {
            // Those the host closed (their handshake ran out of time) are replaced.
            std::erase_if(held, [](WireSocket& w) {
                static_cast<void>(w.poll_frame());
                return w.ended() || !w.valid();
            });
            while (held.size() < 15) held.push_back(WireSocket::connect_to(target.port()));
            WireSocket last = WireSocket::connect_to(target.port());
            WireSocket refused = WireSocket::connect_to(target.port());
            static_cast<void>(refused.wait_closed([] {}, 200));
            last.close();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++flips;
        }
        s.counters["flips"] = flips;
    });
}

// 127.0.0.2 announces a new node id in each datagram at `rate` a second; after
// ten seconds of it, bob, on 127.0.0.1, announces every two seconds and
// answers the host's dial.
void flood(benchmark::State& state, double rate) {
    run_attack(state, [rate](Target&, benchmark::State& s) {
        Flood flood("127.0.0.2");
        if (!flood.ok()) {
            s.SkipWithError("cannot send from 127.0.0.2");
            return;
        }
        AnsweringPeer bob(0x72, murmel::kProtocolCaps, "bob");
        const auto start = Clock::now();
        uint64_t next_id = 0x100000;
        double sent = 0;
        double bob_from = 10.0;
        double next_bob = bob_from;
        std::optional<double> found;
        while (attack_time_left(start)) {
            const double now = seconds_since(start);
            while (sent < rate * now) {
                flood.announce(next_id++);
                ++sent;
            }
            if (now >= next_bob) {
                static_cast<void>(bob.announce(kDiscoveryPort));
                next_bob += 2.0;
            }
            bob.serve([&](AnsweringPeer::Connection&) {
                if (!found) found = seconds_since(start) - bob_from;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        s.counters["announces_a_second"] = sent / seconds_since(start);
        // -1: never found.
        s.counters["seconds_to_find_bob"] = found.value_or(-1.0);
    });
}

void BM_AFloodOfNewNodeIds330ASecond(benchmark::State& state) {
    flood(state, 330);
}
void BM_AFloodOfNewNodeIds1400ASecond(benchmark::State& state) {
    flood(state, 1400);
}

// One address announces a new identity every two seconds, answers each dial
// with a whole handshake and ends the session at once.
void BM_ANewIdentityEveryTwoSecondsThatAnswersAndLeaves(benchmark::State& state) {
    run_attack(state, [](Target&, benchmark::State& s) {
        AnsweringPeer stranger(0x73, murmel::kProtocolCaps, "someone");
        const auto start = Clock::now();
        uint64_t identity = 5000;
        double next_identity = 0.0;
        double next_announce = 0.0;
        while (attack_time_left(start)) {
            const double now = seconds_since(start);
            if (now >= next_identity) {
                stranger.become(murmel_testkit::seed_numbered(identity++));
                next_identity += 2.0;
            }
            if (now >= next_announce) {
                static_cast<void>(stranger.announce(kDiscoveryPort));
                next_announce += 0.5;
            }
            stranger.serve([](AnsweringPeer::Connection& connection) { connection.wire.close(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        s.counters["dials_a_minute"] = static_cast<double>(stranger.dials()) * 60.0 / seconds_since(start);
    });
}

// 24 hosts on 127.0.0.1, each at a port of its own, announce every two
// seconds and answer; the seconds until the host connected the 23rd and all.
void BM_TwentyFourHostsOnOneAddress(benchmark::State& state) {
    run_attack(state, [](Target&, benchmark::State& s) {
        constexpr size_t kHosts = 24;
        std::vector<std::unique_ptr<AnsweringPeer>> hosts;
        for (size_t i = 0; i < kHosts; ++i) {
            hosts.push_back(std::make_unique<AnsweringPeer>(static_cast<uint8_t>(0x80 + i), murmel::kProtocolCaps,
                                                            "host" + std::to_string(i)));
        }
        std::vector<double> next_announce(kHosts);
        for (size_t i = 0; i < kHosts; ++i) next_announce[i] = 2.0 * static_cast<double>(i) / kHosts;
        std::vector<bool> connected(kHosts, false);
        size_t count = 0;
        double all = -1;
        double all_but_one = -1;
        const auto start = Clock::now();
        while (attack_time_left(start) && count < kHosts) {
            const double now = seconds_since(start);
            for (size_t i = 0; i < kHosts; ++i) {
                if (now >= next_announce[i]) {
                    static_cast<void>(hosts[i]->announce(kDiscoveryPort));
                    next_announce[i] += 2.0;
                }
                hosts[i]->serve([&](AnsweringPeer::Connection&) {
                    if (connected[i]) return;
                    connected[i] = true;
                    ++count;
                    if (count == kHosts - 1) all_but_one = seconds_since(start);
                    if (count == kHosts) all = seconds_since(start);
                });
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        s.counters["hosts_connected"] = static_cast<double>(count);
        s.counters["seconds_to_23_hosts"] = all_but_one;
        s.counters["seconds_to_24_hosts"] = all;
    });
}

BENCHMARK(BM_ANewIdentityForEachSession)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ANewAnnouncedIdentityForEachSession)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OneIdentityFrom39Addresses)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_HandshakesWithABadSignature)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FifteenPendingHandshakesAndTheSixteenthFlipping)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_AFloodOfNewNodeIds330ASecond)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_AFloodOfNewNodeIds1400ASecond)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ANewIdentityEveryTwoSecondsThatAnswersAndLeaves)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_TwentyFourHostsOnOneAddress)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    // --strangers-seconds=N is ours; the rest goes to the benchmark library.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--strangers-seconds=", 20) == 0) {
            g_seconds = std::max(5.0, std::atof(argv[i] + 20));
            continue;
        }
        rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    return murmel_bench::run_in_private_network(count, rest.data());
}
