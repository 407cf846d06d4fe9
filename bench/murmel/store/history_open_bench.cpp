// Opening the chat database (the open and its schema, with the index of
// attachments brought up to date) of 5,000 messages, one in ten a file, as
// each release may have left it; the baseline of the same run is the same
// open of an empty history. "x_empty" is the one over the other.
//   followed: this release opened it last, and nothing was stored since.
//   stored_since: the release before the index then stored 10 files' messages.
//   index_only: the release that made the index, without following the rows
//     others store, opened it last; every message is read once.
//   no_index: the release before the index made it; every message is read once.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "murmel/app/chat_store.h"
#include "murmel/support/earlier_releases.h"
#include "tests/support/bench_clock.h"
#include "tests/support/temp_dir.h"

namespace {

namespace murmel = kelvane::plugin::murmel;
using kelvane::bench::Clock;
using kelvane::bench::seconds;

constexpr int kHistory = 5000;
constexpr uint64_t kOwn = 42;
constexpr uint64_t kPeer = 7;

enum class LeftAs { followed, stored_since, index_only, no_index };

murmel::ChatMessage message(uint64_t id, bool with_file) {
    murmel::ChatMessage m;
    m.id = id * 1000003 + 17;
    m.conversation_id = kPeer;
    m.sender_node_id = id % 2 == 0 ? kOwn : kPeer;
    m.sender_name = "x";
    m.created_at_ms = 1000 + static_cast<int64_t>(id);
    m.delivery_state = murmel::kDeliveryDelivered;
    if (with_file) {
        m.parts.emplace_back(murmel::FilePart{murmel::Attachment{id + 1, "text/plain", 5, 0, 0, 0, 0, "f.txt"}});
    } else {
        m.parts.emplace_back(murmel::TextPart{"line " + std::to_string(id) + " of a conversation that goes on"});
    }
    return m;
}

// A database of `messages` messages made by this release, then left as `left`.
bool make_database(const std::string& path, int messages, LeftAs left) {
    murmel::ChatStore store;
    murmel::Conversation with_peer;
    with_peer.id = kPeer;
    with_peer.remote_node_id = kPeer;
    with_peer.title = "peer";
    if (!store.open(path) || !store.create_schema() || !store.upsert_conversation(with_peer)) return false;
    if (sqlite3_exec(store.connection(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    for (int i = 0; i < messages; ++i) {
        if (!store.insert_message(message(static_cast<uint64_t>(i), i % 10 == 0))) return false;
    }
    if (sqlite3_exec(store.connection(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    store.close();
    switch (left) {
        case LeftAs::followed:
            return true;
        case LeftAs::stored_since:
            for (uint64_t i = 0; i < 10; ++i) {
                if (!murmel_test::store_as_release_without_index(path, message(900000 + i, true)).empty()) return false;
            }
            return true;
        case LeftAs::index_only:
            return murmel_test::run_sql(path, murmel_test::kAsReleaseWithIndexOnly).empty();
        case LeftAs::no_index:
            return murmel_test::run_sql(path, murmel_test::kAsReleaseWithoutIndex).empty();
    }
    return false;
}

// Seconds to open a copy of `made` and bring its schema up to date.
double open_copy(const std::string& made, const std::string& copy) {
    std::filesystem::copy_file(made, copy, std::filesystem::copy_options::overwrite_existing);
    const auto start = Clock::now();
    murmel::ChatStore store;
    const bool opened = store.open(copy) && store.create_schema();
    const double took = seconds(Clock::now() - start);
    store.close();
    std::filesystem::remove(copy);
    return opened ? took : -1.0;
}

void BM_OpenHistory(benchmark::State& state, LeftAs left) {
    kelvane::test_support::TempDir dir("murmel-history-open");
    const std::string history = dir.file("history.db");
    const std::string empty = dir.file("empty.db");
    if (!make_database(history, kHistory, left) || !make_database(empty, 0, left))
        return state.SkipWithError("the databases could not be made");
    double opened = 0;
    double baseline = 0;
    for (auto _ : state) {
        const double took = open_copy(history, dir.file("open.db"));
        const double empty_took = open_copy(empty, dir.file("open.db"));
        if (took < 0 || empty_took < 0) return state.SkipWithError("a copy did not open");
        state.SetIterationTime(took);
        opened += took;
        baseline += empty_took;
    }
    state.counters["empty_ms"] = benchmark::Counter(baseline * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["x_empty"] = baseline > 0 ? opened / baseline : 0;
}

BENCHMARK_CAPTURE(BM_OpenHistory, followed, LeftAs::followed)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenHistory, stored_since, LeftAs::stored_since)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenHistory, index_only, LeftAs::index_only)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenHistory, no_index, LeftAs::no_index)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
