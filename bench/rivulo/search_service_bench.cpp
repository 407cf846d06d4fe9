// What running searches costs the host thread. With 16 searches in flight, the
// time spent in start and in take_completions (which joins the finished
// workers) per search, against creating and joining one bare std::thread in
// the same run ("ratio" = per-search host time / bare thread time). And how
// long taking the completion queue holds it, against a bare exchange of two
// vectors of the same completions ("ratio" = take / swap), and what the take
// costs the frames that find the queue empty (most of them), timed over 1000
// takes against 1000 bare exchanges ("empty_ratio").

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rivulo/model/worker_jobs.h"
#include "rivulo/search/search_service.h"
#include "tests/support/bench_clock.h"

namespace {

using namespace kelvane::plugin::rivulo;
using kelvane::bench::Clock;
using kelvane::bench::seconds;

// Used twice: as the number of sessions started per iteration in BM_HostShareOfSearches, where
// exactly that many completions must come back, and as the number of completions queued per
// iteration in BM_QueueTakeAgainstBareSwap.
constexpr int in_flight = 16;

// Searches wait until the benchmark releases their generation (the query).
class HeldProvider final : public SearchProvider {
public:
    ProviderKind kind() const override { return ProviderKind::youtube; }
    const char* name() const override { return "Held"; }
    // The query is parsed back into the generation it was built from, so each search blocks until
    // release() reaches that generation or its cancel flag reads true, then returns a page of 20
    // default results.
    bool search(const SearchRequest& request, const std::string&, const std::atomic<bool>* cancel, SearchPage& page,
                SearchError&) override {
        const uint64_t generation = std::stoull(request.query);
        std::unique_lock lock(mutex_);
        // The predicate is checked under the lock before sleeping, so a release that lands before
        // this wait is not missed.
        released_.wait(lock, [&]() { return released_generation_ >= generation || (cancel && cancel->load()); });
        // Twenty results, the same page size sample_completion uses.
        page.results.resize(20);
        return true;
    }
    void release(uint64_t generation) {
        {
            // Written under the mutex so a waiter's predicate check cannot interleave with the
            // store; the notify follows after unlocking.
            std::lock_guard lock(mutex_);
            released_generation_ = generation;
        }
        // notify_all, because all 16 searches of the generation wait on this one variable.
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    // Starts at 0 while generations start at 1, so no search passes before the first release.
    uint64_t released_generation_ = 0;
};

void BM_HostShareOfSearches(benchmark::State& state) {
    SearchService service{ServiceLogger{}};
    auto provider = std::make_unique<HeldProvider>();
    HeldProvider* held = provider.get();
    service.add_provider(std::move(provider));
    std::vector<SearchCompletion> taken;
    double host_s = 0;
    double thread_s = 0;
    uint64_t generation = 0;
    for (auto _ : state) {
        // Generation 1 in the first iteration, above the provider's initial 0, so the batch stays
        // held until released below.
        ++generation;
        const SearchRequest request{ProviderKind::youtube, std::to_string(generation), false, false};
        const auto t0 = Clock::now();
        for (int session = 1; session <= in_flight; ++session) {
            // Only these start calls fall in the first timed span; the workers are all still held,
            // so no search work is counted.
            service.start(ProviderKind::youtube, request, "", static_cast<uint64_t>(session), generation);
        }
        const auto t1 = Clock::now();
        // Released after t1 and waited on before t2, so the searches' own run time lies outside
        // both timed spans.
        held->release(generation);
        for (int session = 1; session <= in_flight; ++session) {
            while (service.is_running(static_cast<uint64_t>(session), generation)) std::this_thread::yield();
        }
        const auto t2 = Clock::now();
        service.take_completions(taken);
        const auto t3 = Clock::now();
        if (taken.size() != in_flight) state.SkipWithError("a completion went missing");
        // Both timed spans, start and take, summed over the 16 searches of this iteration.
        host_s += seconds((t1 - t0) + (t3 - t2));

        const auto t4 = Clock::now();
        std::thread bare([]() {});
        bare.join();
        // One bare thread per iteration, so per_thread divides by the iteration count alone while
        // per_search also divides by 16; e.g. 0.016 s over 100 iterations is 10 µs per search, and
        // 0.005 s of threads is 50 µs, giving a ratio of 0.2.
        thread_s += seconds(Clock::now() - t4);
    }
    const double per_search = host_s / (static_cast<double>(state.iterations()) * in_flight);
    const double per_thread = thread_s / static_cast<double>(state.iterations());
    state.counters["host_us_per_search"] = per_search * 1e6;
    state.counters["bare_thread_us"] = per_thread * 1e6;
    state.counters["ratio"] = per_thread > 0 ? per_search / per_thread : 0.0;
}
// Real time, since the measured thread spends much of each iteration waiting on other threads.
BENCHMARK(BM_HostShareOfSearches)->UseRealTime();

SearchCompletion sample_completion(uint64_t session) {
    SearchCompletion completion;
    completion.session_id = session;
    completion.generation = 1;
    completion.page.results.resize(20);
    return completion;
}

void BM_QueueTakeAgainstBareSwap(benchmark::State& state) {
    WorkerJobs<SearchCompletion> jobs;
    std::vector<SearchCompletion> out;
    std::vector<SearchCompletion> bare_queue;
    std::vector<SearchCompletion> bare_out;
    double take_s = 0;
    double swap_s = 0;
    for (auto _ : state) {
        // Filling both queues with 16 equal completions is kept out of the benchmark's own timing.
        state.PauseTiming();
        for (uint64_t i = 0; i < in_flight; ++i) {
            jobs.queue(sample_completion(i));
            bare_queue.push_back(sample_completion(i));
        }
        out.clear();
        bare_out.clear();
        state.ResumeTiming();

        const auto t0 = Clock::now();
        jobs.take(out);
        const auto t1 = Clock::now();
        // bare_out was cleared above, so after the swap bare_queue is empty again for the next
        // fill.
        bare_out.swap(bare_queue);
        const auto t2 = Clock::now();
        take_s += seconds(t1 - t0);
        swap_s += seconds(t2 - t1);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(bare_out.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["take_ns"] = take_s / n * 1e9;
    state.counters["swap_ns"] = swap_s / n * 1e9;
    state.counters["ratio"] = swap_s > 0 ? take_s / swap_s : 0.0;

    // Runs once after the timed loop: 100 rounds of 1000 takes, 100000 in all, each on a queue the
    // loop left drained.
    constexpr int batch = 1000;
    double empty_take_s = 0;
    double empty_swap_s = 0;
    for (int round = 0; round < 100; ++round) {
        const auto t0 = Clock::now();
        for (int i = 0; i < batch; ++i) {
            jobs.take(out);
            benchmark::DoNotOptimize(out.data());
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < batch; ++i) {
            bare_out.swap(bare_queue);
            benchmark::DoNotOptimize(bare_out.data());
            // A swap costs the same whatever the vectors hold; ClobberMemory keeps the 1000 swaps,
            // which undo each other in pairs, from being folded away.
            benchmark::ClobberMemory();
        }
        const auto t2 = Clock::now();
        empty_take_s += seconds(t1 - t0);
        empty_swap_s += seconds(t2 - t1);
    }
    state.counters["empty_take_ns"] = empty_take_s / (100.0 * batch) * 1e9;
    state.counters["empty_swap_ns"] = empty_swap_s / (100.0 * batch) * 1e9;
    state.counters["empty_ratio"] = empty_swap_s > 0 ? empty_take_s / empty_swap_s : 0.0;
}
BENCHMARK(BM_QueueTakeAgainstBareSwap);

}  // namespace

BENCHMARK_MAIN();
