// One murmel host in kelvane-devhost and carol, a trusted peer with 5,000
// messages in her conversation with it, who floods it with 20,000 answers
// that a file arrived: naming the upload the host gave up to bob, and, as the
// baseline of the same run, ids nobody knows. Each flood comes on a session of
// its own and ends with a text; reported for each: the host's CPU time from
// the first answer to its acknowledgement of that text, the wall time to that
// acknowledgement, the longest frame meanwhile, and the ratios of the flood
// naming the upload to the baseline (the goal: about 1).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench_hosts.h"
#include "murmel/e2e/devhost_peer.h"
#include "murmel/e2e/sqlite_rows.h"
#include "murmel/protocol/channel.h"
#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/transport/support/scripted_session.h"
#include "murmel/transport/support/test_identity.h"
#include "tests/murmel/support/earlier_releases.h"
#include "tests/support/temp_dir.h"

namespace {

namespace murmel = kelvane::plugin::murmel;
using Clock = std::chrono::steady_clock;

constexpr int kReceipts = 20000;
constexpr int kConversation = 5000;
constexpr uint8_t kCarolSeed = 0x33;
constexpr uint64_t kBob = 0x0B0B0B0B0B0B0B0Bull;
constexpr uint64_t kUpload = 0x0F00D0F00D000001ull;
constexpr uint64_t kUnknown = 0x0DEAD0DEAD000001ull;

// SQLite integers are signed 64-bit, so the id is written as its int64_t value; an id with the top
// bit set, such as 0xFFFFFFFFFFFFFFFF, becomes "-1", while kBob, kUpload and kUnknown are below
// 2^63 and keep their decimal value.
std::string sql_id(uint64_t id) {
    return std::to_string(static_cast<int64_t>(id));
}

// "max X ms" of the host's frame-stats line.
double longest_frame_ms(murmel_e2e::DevhostPeer& host) {
    // Runs frame-stats and takes only its last output line; for a line like "... max 12.5 ms ..."
    // it returns 12.5, and it returns -1 when there is no output or no match.
    const auto lines = host.run("frame-stats");
    std::smatch m;
    const std::string line = lines && !lines->empty() ? lines->back() : std::string();
    return std::regex_search(line, m, std::regex(R"(max ([0-9.]+) ms)")) ? std::stod(m[1]) : -1;
}

// Each figure covers one flood, from just before the bytes are sent until the text's ack is read.
struct Flood {
    double cpu_ms = 0;
    double answer_ms = 0;
    double longest_frame_ms = 0;
};

class Carol {
public:
    // The tick callback only sleeps 1 ms, so the session's waiting loops pause instead of spinning
    // while the separate host process does the work.
    explicit Carol(uint16_t port)
        : session_(
              port, [](double) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }, kCarolSeed) {}

    // The handshake steps run in order and stop at the first failure: hello and response, then
    // establish, then auth_complete as the last frame.
    bool establish() {
        if (!session_.hello_and_response(session_.peer.hello("carol"))) return false;
        if (!session_.peer.establish(true)) return false;
        return session_.wire.send_frame(murmel::FrameType::auth_complete, session_.peer.complete());
    }

    // The answers, then a text; true once the host acknowledged the text.
    bool flood(uint64_t blob, uint64_t text_id) {
        // All 20,000 sealed blob_complete frames and the text go into one buffer and one
        // send_bytes call, so the answers reach the host back to back rather than paced by this
        // loop.
        murmel::Bytes bytes;
        for (int i = 0; i < kReceipts; ++i) {
            const murmel::Bytes frame =
                session_.peer.seal(murmel::FrameType::blob_complete, murmel::build_blob_id(blob));
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        murmel::ChatPayload text;
        text.msg_id = text_id;
        text.conv_id = 1;
        text.parts.emplace_back(murmel::TextPart{"are you there"});
        text.ts = 1000;
        // The text is sealed after the answers, so it sits last in the buffer; the ack for its
        // msg_id is what ends the measurement.
        const murmel::Bytes frame = session_.peer.seal(murmel::FrameType::chat, murmel::build_chat_message(text));
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        if (!session_.wire.send_bytes(bytes)) return false;
        const std::string ack = murmel::build_ack(text_id);
        // Frames that are not sealed, and sealed frames other than the exact ack for text_id, are
        // skipped; a read that fails or times out, or an envelope that does not open on this
        // channel, ends the flood with false.
        for (;;) {
            const auto received = session_.wire.read_frame(session_.pumper(), 120000);
            if (!received) return false;
            if (received->header.type != murmel::FrameType::sealed) continue;
            murmel::OpenedAppFrame opened;
            const std::span<const uint8_t> envelope(reinterpret_cast<const uint8_t*>(received->payload.data()),
                                                    received->payload.size());
            if (!murmel::open_envelope(session_.peer.channel, envelope, opened)) return false;
            if (opened.type == murmel::FrameType::ack &&
                std::string(opened.payload.begin(), opened.payload.end()) == ack)
                return true;
        }
    }

private:
    murmel_testkit::ScriptedSession session_;
};

void BM_LateReceiptFlood(benchmark::State& state) {
    kelvane::test_support::TempDir dir("murmel-receipts");
    murmel_e2e::PeerSetup setup;
    setup.name = "host";
    setup.root = dir.path() + "/host";
    setup.fps = 60;
    // Built from the same seed as the Carol sessions, so the fingerprint written to peer_trust is
    // the identity that later connects.
    const murmel_testkit::ScriptedInitiator carol_keys(murmel_testkit::seed_of(kCarolSeed));
    const uint64_t carol = carol_keys.node_id();

    // The first start makes the databases; the history is written between.
    std::string db;
    std::string trust_db;
    {
        // The first host only creates the databases and is quit before any row is written, so the
        // history goes into files no running host holds open.
        murmel_e2e::DevhostPeer first(setup);
        if (!first.wait_log("transport started OK") || first.quit() != 0)
            return state.SkipWithError("the host did not start");
        db = murmel_e2e::chat_database(first.murmel_dir());
        trust_db = first.murmel_dir() + "/peer_security.db";
    }
    // Carol is trusted, with chat and files.
    const std::string trusted = murmel_test::run_sql(
        trust_db, "INSERT INTO peer_trust (identity_kind, identity_key, trust_state, permissions) VALUES (1, '" +
                      carol_keys.fingerprint() + "', 1, 3)");
    if (!trusted.empty()) return state.SkipWithError(("trusting carol: " + trusted).c_str());
    const std::string conversations =
        "INSERT INTO conversations (id, kind, remote_node_id, title, created_at_ms, "
        "updated_at_ms) VALUES (" +
        sql_id(carol) + ", 0, " + sql_id(carol) + ", 'carol', 1, 1), (" + sql_id(kBob) + ", 0, " + sql_id(kBob) +
        ", 'bob', 1, 1)";
    // murmel_<node id>.db
    const size_t name_at = db.rfind("murmel_");
    if (name_at == std::string::npos) return state.SkipWithError("no chat database");
    const std::string host_node = sql_id(std::stoull(db.substr(name_at + 7)));
    // The recursive CTE yields i = 1 to 5000; message ids are 1000003 * i + 17, so i = 1 gives
    // 1000020; even i are from carol and odd i from the host.
    const std::string history =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kConversation) +
        ") INSERT INTO messages (id, conversation_id, sender_node_id, sender_name, created_at_ms, kind, "
        "delivery_state, payload_json) SELECT 1000003 * i + 17, " +
        sql_id(carol) + ", CASE WHEN i % 2 = 0 THEN " + sql_id(carol) + " ELSE " + host_node +
        " END, 'x', 1000 + i, 0, 2, '[{\"text\":\"line ' || i || '\",\"type\":\"text\"}]' FROM n";
    const std::string upload =
        "INSERT INTO blobs (id, local_path, filename, mime_type, byte_size, created_at_ms, "
        "status) VALUES (" +
        sql_id(kUpload) + ", '" + dir.path() + "/for-bob.txt', 'for-bob.txt', 'text/plain', 13, 1, 1)";
    // Message 99 puts the upload in bob's conversation, with a blob_id in its payload equal to
    // kUpload.
    const std::string to_bob =
        "INSERT INTO messages (id, conversation_id, sender_node_id, sender_name, created_at_ms, kind, "
        "delivery_state, payload_json) VALUES (99, " +
        sql_id(kBob) + ", " + host_node + ", 'x', 9000, 0, 1, '[{\"blob_id\":" + std::to_string(kUpload) +
        ",\"filename\":\"for-bob.txt\",\"mime\":\"text/plain\",\"size\":13,\"type\":\"file\"}]')";
    for (const std::string& sql : {conversations, history, upload, to_bob}) {
        const std::string error = murmel_test::run_sql(db, sql);
        if (!error.empty()) return state.SkipWithError(("writing the history: " + error).c_str());
    }
    // As a database of the release before: the index is made, from the history, at the next start.
    murmel_test::run_sql(db, "DROP TABLE IF EXISTS message_blobs");

    murmel_e2e::DevhostPeer host(setup);
    if (!host.wait_log("transport started OK") || !host.ok("open murmel"))
        return state.SkipWithError("the host did not start again");
    // The devhost child's pid is what cpu_ms samples, so the CPU figures count the host's process
    // and not this benchmark's.
    const pid_t pid = murmel_bench::child_named("kelvane-devhost");
    const int port = host.listen_port();
    auto flood = [&](uint64_t blob, uint64_t text_id) -> std::optional<Flood> {
        Carol peer(static_cast<uint16_t>(port));
        if (!peer.establish()) return std::nullopt;
        // The frame-stats reading taken here is discarded; only the one after the flood is kept.
        host.run("frames 30");
        longest_frame_ms(host);
        const double cpu_before = murmel_bench::cpu_ms(pid);
        const auto start = Clock::now();
        if (!peer.flood(blob, text_id)) return std::nullopt;
        Flood f;
        f.answer_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        f.cpu_ms = murmel_bench::cpu_ms(pid) - cpu_before;
        f.longest_frame_ms = longest_frame_ms(host);
        return f;
    };
    for (auto _ : state) {
        // The baseline runs first; each flood uses its own session and a text id of its own (501,
        // 502), so an ack can only match the flood that sent it.
        const auto unknown = flood(kUnknown, 501);
        if (!unknown) return state.SkipWithError("the flood of unknown ids was not answered");
        const auto named = flood(kUpload, 502);
        if (!named) return state.SkipWithError("the flood naming bob's upload was not answered");
        // The manual time reported is that of the flood naming the upload alone; the baseline
        // appears only in the counters.
        state.SetIterationTime(named->answer_ms / 1000.0);
        state.counters["named_cpu_ms"] = named->cpu_ms;
        state.counters["named_answer_ms"] = named->answer_ms;
        state.counters["named_longest_frame_ms"] = named->longest_frame_ms;
        state.counters["unknown_cpu_ms"] = unknown->cpu_ms;
        state.counters["unknown_answer_ms"] = unknown->answer_ms;
        state.counters["unknown_longest_frame_ms"] = unknown->longest_frame_ms;
        // These ratios are 0 when the baseline measured nothing; otherwise, for example, 120 ms of
        // CPU against 100 ms gives 1.2.
        state.counters["x_unknown_cpu"] = unknown->cpu_ms > 0 ? named->cpu_ms / unknown->cpu_ms : 0;
        state.counters["x_unknown_answer"] = unknown->answer_ms > 0 ? named->answer_ms / unknown->answer_ms : 0;
    }
    // The upload was inserted with status 1; any other value, or no row at all, after both floods
    // marks the run as failed.
    const auto status = murmel_e2e::sqlite_rows(db, "SELECT status FROM blobs WHERE id = " + sql_id(kUpload));
    if (host.quit() != 0) state.SkipWithError("the host did not end cleanly");
    if (status != std::vector<std::string>{"1"}) state.SkipWithError("carol's answers changed bob's upload");
}

BENCHMARK(BM_LateReceiptFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// Everything, the hosts included, runs through run_in_private_network with the command-line
// arguments passed on unchanged.
int main(int argc, char** argv) {
    return murmel_bench::run_in_private_network(argc, argv);
}
