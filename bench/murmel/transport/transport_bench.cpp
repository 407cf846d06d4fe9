// The chat transport's tick with 1, 16 and 64 established peers exchanging
// chat, as a ratio to an idle transport's tick measured in the same run; and
// the bytes the transport holds for a peer that never reads.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "bench/murmel/transport/session_hub.h"
#include "murmel/protocol/clock.h"
#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/protocol/random.h"
#include "murmel/transport/lan_transport_impl.h"
#include "murmel/transport/net/tcp_socket.h"
#include "tests/murmel/transport/support/scripted_handshake.h"
#include "tests/murmel/transport/support/test_identity.h"
#include "tests/murmel/transport/support/transport_node.h"
#include "tests/murmel/transport/support/wire_socket.h"
#include "tests/support/temp_dir.h"

namespace {

namespace murmel = kelvane::plugin::murmel;
using Clock = std::chrono::steady_clock;

// BM_TransportTick runs exactly this many iterations, and each iteration times one tick of the hub
// with peers.
constexpr int kMeasuredTicks = 1000;
// Before every 50th measured tick, 50 idle ticks run back to back, so idle and measured ticks take
// turns through the run. For example, 1000 iterations give 20 blocks and 1000 idle ticks.
constexpr int kBlockTicks = 50;

// Announces stay on this machine: the benchmark never broadcasts beyond loopback.
const bool kLoopbackOnly = [] { return setenv("KELVANE_MURMEL_BROADCAST", "127.255.255.255", 1) == 0; }();

// Like HubPeer, but it also keeps a counter that supplies the msg_id of each chat message this
// peer sends, starting at 1.
struct Peer {
    explicit Peer(const std::array<uint8_t, 32>& seed) : keys(seed) {}
    murmel_testkit::ScriptedInitiator keys;
    murmel_testkit::WireSocket wire;
    uint64_t next_id = 1;
};

// One transport with scripted peers connected straight to its listener; every
// peer is approved, so its chat passes the gate and is acknowledged.
class TransportHub {
public:
    // The identity, trust store and approved set are all handed to the transport before start.
    // started_ is true only when the trust file opened and start succeeded.
    explicit TransportHub(uint16_t discovery_port) : identity_(murmel_testkit::make_identity(0x5B)) {
        murmel::LanTransportOptions options;
        options.discovery_port = discovery_port;
        transport_ = murmel::create_lan_transport(options);
        transport_->set_identity(&identity_->identity, &identity_->signer);
        transport_->set_trust_store(&trust_);
        transport_->set_approved_peers(&approved_);
        // Without its trust store the hub starts no transport: grow_to then says so.
        const bool trust_open = trust_.open(dir_.file("trust.db"));
        murmel::ChatRuntimeConfig config;
        config.username = "hub";
        config.node_id = identity_->identity.node_id;
        started_ = trust_open && transport_->start(config, {});
    }
    // stop runs before any member is destroyed. transport_ is declared after trust_ and approved_,
    // so it is destroyed before them, while the pointers it was given still refer to live objects.
    ~TransportHub() { transport_->stop(); }

    // Each missing peer runs a full handshake. It sends auth_hello and reads the reply, then takes
    // that reply and establishes its keys. It sends auth_complete and waits until the transport
    // lists the session as established. The first failure returns false, and peers added before it
    // stay. receive_buffer goes unchanged to WireSocket::connect_to.
    bool grow_to(size_t count, int receive_buffer = 0) {
        if (!started_) return false;
        while (peers_.size() < count) {
            // The seed is built from the counter. For example, n = 258 gives seed[1] = 0x01 and
            // seed[2] = 0x02, with the other 29 bytes zero. Seeds are distinct for n from 1 to
            // 65535.
            std::array<uint8_t, 32> seed{};
            const uint32_t n = next_seed_++;
            seed[0] = 0xC0;
            seed[1] = static_cast<uint8_t>(n >> 8);
            seed[2] = static_cast<uint8_t>(n);
            auto peer = std::make_unique<Peer>(seed);
            // The fingerprint is approved before connecting, so the session passes the gate as
            // soon as it is established.
            approved_.insert({1, peer->keys.fingerprint()});
            peer->wire = murmel_testkit::WireSocket::connect_to(transport_->listen_port(), receive_buffer);
            if (!peer->wire.valid()) return false;
            peer->wire.send_frame(murmel::FrameType::auth_hello, murmel::build_auth_hello(peer->keys.hello("peer")));
            // The transport answers only when it is ticked, so both waits drive it through tick()
            // while they wait.
            auto pump = [this] { tick(); };
            auto response = peer->wire.read_frame(pump);
            if (!response || !peer->keys.take_response(response->payload) || !peer->keys.establish(true)) return false;
            peer->wire.send_frame(murmel::FrameType::auth_complete, peer->keys.complete());
            const uint64_t node = peer->keys.node_id();
            if (!murmel_testkit::pump_until([&] { return transport_->sessions().is_established(node); }, pump)) {
                return false;
            }
            peers_.push_back(std::move(peer));
        }
        return true;
    }

    // Each tick advances the transport by 0.0001 s. Only MessageArrived and TransportNotice
    // reports are counted; any other report kind is dropped.
    void tick() {
        for (const murmel::TransportReport& report : transport_->tick(0.0001))
            if (std::holds_alternative<murmel::MessageArrived>(report) ||
                std::holds_alternative<murmel::TransportNotice>(report))
                ++messages_;
    }

    // Every peer sends one chat message and takes whatever came back.
    void exchange() {
        // Each message gets the peer's next msg_id, so no two messages from one peer share an id.
        // The inner loop drains every frame already waiting on that peer's socket before moving on
        // to the next peer.
        for (auto& peer : peers_) {
            const std::string payload = R"({"conv_id":1,"kind":"normal","msg_id":)" + std::to_string(peer->next_id++) +
                                        R"(,"parts":[{"text":"hello there","type":"text"}],"ts":1})";
            // The chat frame is sealed with the peer's session keys and written as raw bytes, not
            // through send_frame.
            peer->wire.send_bytes(peer->keys.seal(murmel::FrameType::chat, payload));
            while (peer->wire.poll_frame()) {
            }
        }
    }

    murmel::LanTransportImpl& transport() { return *transport_; }
    uint64_t peer_id(size_t i) const { return peers_[i]->keys.node_id(); }
    uint64_t messages() const { return messages_; }

private:
    std::unique_ptr<murmel_testkit::TestIdentity> identity_;
    kelvane::test_support::TempDir dir_{"murmel-bench"};
    murmel::PeerTrustStore trust_;
    murmel::ApprovedPeers approved_;
    std::unique_ptr<murmel::LanTransportImpl> transport_;
    std::vector<std::unique_ptr<Peer>> peers_;
    bool started_ = false;
    uint32_t next_seed_ = 1;
    uint64_t messages_ = 0;
};

// state.range(0): peers exchanging chat. An idle transport (no peer) is
// measured in the same run, in blocks taking turns with the measured one.
void BM_TransportTick(benchmark::State& state) {
    const auto peers = static_cast<size_t>(state.range(0));
    // Each peer takes two descriptors, its own end of the connection and the transport's end, plus
    // 64 to spare. For example, 64 peers need a limit of at least 192.
    if (murmel_bench::raise_file_limit() < 2 * peers + 64) {
        state.SkipWithError("open-file limit too low");
        return;
    }
    // The idle hub never grows, so its tick has no sessions to serve. The two hubs use different
    // discovery ports.
    TransportHub idle(46190);
    TransportHub hub(46191);
    if (!hub.grow_to(peers)) {
        state.SkipWithError("sessions did not establish");
        return;
    }
    // The exchange happens before the clock starts, so only the tick is timed.
    auto timed_tick = [](TransportHub& h, bool active) {
        if (active) h.exchange();
        const auto start = Clock::now();
        h.tick();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    // These 100 warm-up rounds of each kind are not recorded.
    for (int i = 0; i < 100; ++i) {
        timed_tick(idle, false);
        timed_tick(hub, true);
    }
    double idle_spent = 0;
    double spent = 0;
    int in_block = 0;
    for (auto _ : state) {
        // The check is true when in_block is 0, 50, 100 and so on, before the increment.
        if (in_block++ % kBlockTicks == 0) {
            for (int i = 0; i < kBlockTicks; ++i) idle_spent += timed_tick(idle, false);
        }
        const double seconds = timed_tick(hub, true);
        // With UseManualTime, the reported time is only the hub's tick.
        state.SetIterationTime(seconds);
        spent += seconds;
    }
    const auto ticks = static_cast<double>(state.iterations());
    // The divisor is the number of idle ticks actually run, which is whole blocks rounded up. For
    // example, 1000 iterations give ceil(20) × 50 = 1000, while 1001 would give 21 × 50 = 1050.
    const double idle_tick = idle_spent / (kBlockTicks * std::ceil(ticks / kBlockTicks));
    state.counters["peers"] = static_cast<double>(peers);
    state.counters["tick_us"] = spent / ticks * 1e6;
    state.counters["idle_tick_us"] = idle_tick * 1e6;
    // This is mean measured tick over mean idle tick. For example, 30 µs against 10 µs gives 3.
    state.counters["ratio_vs_idle"] = spent / ticks / idle_tick;
    // This count also includes reports from the ticks run during grow_to and warm-up.
    state.counters["messages"] = static_cast<double>(hub.messages());
}
BENCHMARK(BM_TransportTick)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->ArgName("peers")
    ->UseManualTime()
    ->Iterations(kMeasuredTicks)
    ->Unit(benchmark::kMicrosecond);

// A peer that never reads while chat keeps coming for it: the bytes the
// transport holds for it never pass the session bound before the session is
// closed or further messages fail.
void BM_BytesHeldForAPeerThatNeverReads(benchmark::State& state) {
    // Each iteration builds a fresh hub on its own discovery port. Its single peer connects with a
    // receive buffer of 4096 and never polls its socket.
    for (auto _ : state) {
        TransportHub hub(46192);
        if (!hub.grow_to(1, 4096)) {
            state.SkipWithError("session did not establish");
            return;
        }
        const uint64_t peer = hub.peer_id(0);
        size_t most = 0;
        // The loop offers up to 2000 messages of 60,000 bytes each, 120,000,000 bytes in all. It
        // stops early as soon as the session is no longer established.
        const std::string block(60000, 'x');
        for (int i = 0; i < 2000 && hub.transport().sessions().is_established(peer); ++i) {
            murmel::ChatMessage message;
            message.id = murmel::random_id();
            message.conversation_id = peer;
            message.parts.emplace_back(murmel::TextPart{block});
            // Refused ones count too: what is held is what matters here.
            (void)hub.transport().send_chat_message(message);
            hub.tick();
            // queued_bytes is sampled after every tick, and the largest value seen is kept.
            most = std::max(most, hub.transport().sessions().queued_bytes());
        }
        state.counters["held_bytes_max"] = static_cast<double>(most);
        // The counters are rewritten every iteration; with Iterations(1), they hold the only run.
        state.counters["session_bound"] = static_cast<double>(hub.transport().sessions().limits().max_send_buffer);
        state.counters["still_established"] = hub.transport().sessions().is_established(peer) ? 1 : 0;
    }
}
BENCHMARK(BM_BytesHeldForAPeerThatNeverReads)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same bytes through a bare loopback TCP connection, written and read
// as fast as both sides can: the ceiling of any copy on this machine.
double raw_tcp_seconds(const std::string& bytes) {
    // A single thread alternates sending and receiving on one loopback connection. Accept is
    // retried until the connection arrives, and timing starts only after setup. A send that does
    // not return done is simply retried. If the receiving side reports closed or failed, the loop
    // ends early and the time covers only the bytes received.
    auto listener = murmel::net::tcp_listen(0, 1);
    auto client = murmel::net::tcp_connect_start("127.0.0.1", murmel::net::local_port(listener));
    std::optional<murmel::net::AcceptedConnection> server;
    while (!server) server = murmel::net::tcp_accept(listener);
    // The receive side reads up to 64 KiB per call.
    std::vector<char> sink(1 << 16);
    size_t sent = 0;
    size_t received = 0;
    const auto start = Clock::now();
    while (received < bytes.size()) {
        if (sent < bytes.size()) {
            const auto r = murmel::net::socket_send(client.socket, bytes.data() + sent, bytes.size() - sent);
            if (r.status == murmel::net::IoStatus::done) sent += r.bytes;
        }
        const auto r = murmel::net::socket_receive(server->socket, sink.data(), sink.size());
        if (r.status == murmel::net::IoStatus::done) received += r.bytes;
        if (r.status == murmel::net::IoStatus::closed || r.status == murmel::net::IoStatus::failed) break;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ru_maxrss is the process's peak resident size, in KiB on Linux. It never falls, so a difference
// of two readings shows only growth above the earlier peak.
long max_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A 16 MiB attachment between two transports ticked back to back. Reported
// against the pump's own limit (4 chunks of 49,152 bytes per tick at the tick
// rate measured here) and against a raw loopback copy of the same bytes.
void BM_AttachmentThroughput(benchmark::State& state) {
    // The fill is deterministic but not constant. For example, i = 4097 gives 28,679 + 1 = 28,680,
    // which is 0x7008, so the stored byte is 0x08.
    const size_t size = 16 * 1024 * 1024;
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 12));
    double transfer_seconds = 0;
    double raw_seconds = 0;
    double ticks_total = 0;
    size_t sender_held_max = 0;
    long rss_growth_kib = 0;
    for (auto _ : state) {
        murmel::LanTransportOptions options;
        // Both nodes use the same discovery port.
        options.discovery_port = 46193;
        murmel_testkit::TransportNode a(0x11, "a", options);
        murmel_testkit::TransportNode b(0x22, "b", options);
        if (!a.start() || !b.start()) {
            state.SkipWithError("transports did not start");
            return;
        }
        // Trust is set in both directions before pumping, and the pump waits until each side
        // reports a session with the other.
        a.trust(b);
        b.trust(a);
        if (!murmel_testkit::pump_nodes({&a, &b}, [&] { return a.established_with(b) && b.established_with(a); })) {
            state.SkipWithError("no session");
            return;
        }
        // The blob is imported from a file written into node a's directory.
        const uint64_t blob = a.blob_store.import_file(a.dir.write("big.bin", bytes));
        const murmel::BlobRecord record = a.blob_store.get(blob);
        murmel::ChatMessage message;
        message.id = murmel::random_id();
        message.conversation_id = b.node_id();
        message.parts.emplace_back(murmel::TextPart{"file"});
        if (a.transport->send_chat_message(message) != murmel::SendOutcome::sent) {
            state.SkipWithError("the file's chat message was not sent");
            return;
        }
        // Five untimed tick rounds let the chat message move before the upload clock starts.
        for (int i = 0; i < 5; ++i) {
            a.tick(0.001);
            b.tick(0.001);
        }
        const long rss_before = max_rss_kib();
        // The check scans all of b's recorded events on every call. A failed transfer also ends
        // the loop, and its time still counts toward the throughput.
        auto done = [&] {
            for (const auto& e : b.record.events) {
                if (std::holds_alternative<murmel::TransferCompleted>(e) ||
                    std::holds_alternative<murmel::TransferFailed>(e)) {
                    return true;
                }
            }
            return false;
        };
        const auto start = Clock::now();
        a.transport->begin_blob_upload(blob, b.node_id(), b.node_id(), message.id, record.filename, record);
        int ticks = 0;
        // At most 100,000 tick pairs run. A transfer that never finishes stops there and is timed
        // up to that point.
        while (!done() && ticks < 100000) {
            a.tick(0.001);
            b.tick(0.001);
            sender_held_max = std::max(sender_held_max, a.transport->sessions().queued_bytes());
            ++ticks;
        }
        transfer_seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ticks_total += ticks;
        rss_growth_kib = std::max(rss_growth_kib, max_rss_kib() - rss_before);
        raw_seconds += raw_tcp_seconds(bytes);
    }
    const double runs = static_cast<double>(state.iterations());
    // This is bytes moved over total transfer time. For example, 2 runs of 16 MiB in 4 s give 8
    // MiB/s.
    const double throughput = size * runs / transfer_seconds;
    const double tick_rate = ticks_total / transfer_seconds;
    // 4 × 49,152 = 196,608 bytes per tick. At 1000 ticks/s that is 187.5 MiB/s.
    const double pump_limit = 4.0 * 49152.0 * tick_rate;
    state.counters["MiB_per_s"] = throughput / (1024.0 * 1024.0);
    state.counters["ticks_per_s"] = tick_rate;
    state.counters["ratio_vs_pump_limit"] = throughput / pump_limit;
    // The raw copy's rate is computed the same way over the same byte count.
    state.counters["ratio_vs_raw_tcp"] = throughput / (size * runs / raw_seconds);
    state.counters["sender_queued_max_bytes"] = static_cast<double>(sender_held_max);
    state.counters["process_rss_growth_KiB"] = static_cast<double>(rss_growth_kib);
}
BENCHMARK(BM_AttachmentThroughput)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
