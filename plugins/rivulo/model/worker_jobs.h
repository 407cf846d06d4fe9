#pragma once
// The job machinery rivulo's services share (the resolver, the search and
// browse services, the artwork loader), generic over what a job answers. Each
// request runs on a worker thread of its own, under a key; the answers queue
// under their own mutex in finishing order for the host thread; finished jobs
// are joined on the host thread whenever it starts a job or takes the answers,
// and every job when the machinery goes. Whoever starts a job waits for its
// answer, so a job whose body throws before it answers still answers, failed,
// with what the exception said.
//
// A worker is handed its own job record when it starts and reaches its cancel
// and done flags through it, never through the map: the destructor empties the
// map before it joins, and a worker must still see its cancel flag then. The
// record outlives the worker because it is destroyed only after the join.
//
// Neither mutex is held while a worker runs, a thread is joined or a thread is
// started, and no path holds both.

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plugin_support/exception_guard.h"
#include "rivulo/model/job_key.h"

namespace kelvane::plugin::rivulo {

// Starts a worker thread running `work`; throws (as std::thread does) or
// returns a thread that is not joinable when no thread could be made.
using WorkerLauncher = std::function<std::thread(std::function<void()> work)>;

inline std::thread launch_std_thread(std::function<void()> work) {
    return std::thread(std::move(work));
}

enum class JobStart : uint8_t {
    started,
    key_in_use,  // a job of that key is still in the map; nothing was started
    at_limit,    // as many jobs as allowed are unfinished; nothing was started
    no_thread,   // the worker thread could not be made; nothing was started
};

// What a job carries besides its flags when its owner needs nothing more.
struct NoJobExtra {};

// The answers of the workers in finishing order; any thread pushes, the host
// thread takes them all at once.
template <typename Completion>
class CompletionQueue {
public:
    void push(Completion completion) {
        std::lock_guard lock(mutex_);
        completions_.push_back(std::move(completion));
    }

    // `out` receives every queued completion in queue order and the queue is
    // left empty (what `out` held is dropped). The lock covers only the
    // exchange of the two vectors.
    void take(std::vector<Completion>& out) {
        out.clear();
        std::lock_guard lock(mutex_);
        out.swap(completions_);
    }

private:
    std::mutex mutex_;
    std::vector<Completion> completions_;
};

template <typename Completion, typename Extra = NoJobExtra, typename Key = JobKey, typename Hash = JobKeyHash>
class WorkerJobs {
public:
    struct Job {
        explicit Job(Key job_key) : key(std::move(job_key)) {}
        const Key key;
        // Set by a cancel and by the machinery's destructor; read by the worker.
        std::atomic<bool> cancel{false};
        Extra extra;  // the owner's own per-job state (a child process, say)
        std::thread worker;
        // Set by the worker as its last step; the host thread joins only done
        // jobs (and every job when the machinery goes).
        std::atomic<bool> done{false};
        bool finished = false;  // worker thread only: its completion is queued
    };

    // Runs on the worker with its own job record; it hands its one completion
    // to `finish`. A body that throws before that ends its job with the
    // failure's answer; one that returns without it ends its job unanswered.
    using Body = std::function<void(Job& job)>;
    // Runs on the worker when its body threw before it finished: the failed
    // completion that carries `reason`, the exception's own text.
    using Failure = std::function<Completion(const std::string& reason)>;
    // Runs under the job lock for a job being cancelled (to stop a child
    // process, say); empty when raising the flag is enough.
    using Stopper = std::function<void(Job& job)>;

    explicit WorkerJobs(WorkerLauncher launcher = {}, Stopper stopper = {})
        : launcher_(launcher ? std::move(launcher) : WorkerLauncher(launch_std_thread)), stopper_(std::move(stopper)) {}

    WorkerJobs(const WorkerJobs&) = delete;
    WorkerJobs& operator=(const WorkerJobs&) = delete;

    // Cancels every job, waits for every worker, and drops what was not taken.
    ~WorkerJobs() { stop_all(); }

    // Host thread. The owner calls this from its own destructor when its
    // workers use members that go before this one; later calls do nothing.
    void stop_all() {
        std::vector<std::unique_ptr<Job>> all;
        {
            std::lock_guard lock(jobs_mutex_);
            for (auto& [key, job] : jobs_) raise_cancel(*job);
            all.reserve(jobs_.size());
            for (auto& [key, job] : jobs_) all.push_back(std::move(job));
            jobs_.clear();
        }
        join_all(all);
    }

    // Host thread. `max_unfinished` bounds the jobs not yet done.
    [[nodiscard]] JobStart start(const Key& key, Body body, Failure failure,
                                 size_t max_unfinished = std::numeric_limits<size_t>::max()) {
        reap();
        auto job = std::make_unique<Job>(key);
        Job* record = job.get();
        {
            // In the map before the worker exists, so a cancel right after
            // start always finds it.
            std::lock_guard lock(jobs_mutex_);
            if (jobs_.contains(key)) return JobStart::key_in_use;
            if (unfinished_locked() >= max_unfinished) return JobStart::at_limit;
            jobs_.emplace(key, std::move(job));
        }
        std::thread worker;
        try {
            worker = launcher_([this, record, body = std::move(body), failure = std::move(failure)]() {
                run(*record, body, failure);
            });
        } catch (...) {
            // std::system_error from std::thread, or bad_alloc: handled below.
        }
        if (!worker.joinable()) {
            std::lock_guard lock(jobs_mutex_);
            jobs_.erase(key);
            return JobStart::no_thread;
        }
        // Only the host thread reads or writes the thread member, so it may be
        // set while the worker already runs.
        record->worker = std::move(worker);
        return JobStart::started;
    }

    // Worker thread, once: queues the job's answer, then marks it done.
    void finish(Job& job, Completion completion) {
        completions_.push(std::move(completion));
        job.finished = true;
        mark_done(job);
    }

    // Host thread. Asks the job of that key to stop (for a job that has just
    // finished the request is inert); an unknown key is left alone. True when
    // the key was in the map.
    bool cancel(const Key& key) {
        std::lock_guard lock(jobs_mutex_);
        const auto it = jobs_.find(key);
        if (it == jobs_.end()) return false;
        raise_cancel(*it->second);
        return true;
    }

    // Host thread. Asks every job to stop.
    void cancel_all() {
        std::lock_guard lock(jobs_mutex_);
        for (auto& [key, job] : jobs_) raise_cancel(*job);
    }

    // Any thread: appends a completion as a worker does.
    void queue(Completion completion) { completions_.push(std::move(completion)); }

    // Host thread: `out` receives every queued completion in queue order (what
    // it held is dropped); then finished jobs are joined.
    void take(std::vector<Completion>& out) {
        completions_.take(out);
        reap();
    }

    // Host thread: a job of that key is in the map and has not finished.
    bool running(const Key& key) const {
        std::lock_guard lock(jobs_mutex_);
        const auto it = jobs_.find(key);
        return it != jobs_.end() && !it->second->done.load(std::memory_order_acquire);
    }

    // Host thread: a job of that key is in the map, finished or not.
    bool contains(const Key& key) const {
        std::lock_guard lock(jobs_mutex_);
        return jobs_.contains(key);
    }

    // Host thread: joins the jobs that have finished and drops them from the
    // map (starting and taking do this too).
    void reap() {
        // Most frames nothing has finished: the take then leaves the job map
        // (and its lock, which the workers share) alone.
        if (unreaped_.load(std::memory_order_relaxed) == 0) return;
        std::vector<std::unique_ptr<Job>> finished;
        {
            std::lock_guard lock(jobs_mutex_);
            for (auto it = jobs_.begin(); it != jobs_.end();) {
                if (it->second->done.load(std::memory_order_acquire)) {
                    finished.push_back(std::move(it->second));
                    it = jobs_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        unreaped_.fetch_sub(finished.size(), std::memory_order_relaxed);
        join_all(finished);
    }

    // Host thread: jobs in the map, finished or not.
    size_t job_count() const {
        std::lock_guard lock(jobs_mutex_);
        return jobs_.size();
    }

    // Jobs whose worker has not yet finished.
    size_t unfinished() const {
        std::lock_guard lock(jobs_mutex_);
        return unfinished_locked();
    }

private:
    void run(Job& job, const Body& body, const Failure& failure) {
        try {
            body(job);
        } catch (...) {
            // An exception must not end the process from a worker thread; one
            // thrown after the answer was queued has nothing left to say.
            if (!job.finished) finish_failed(job, failure, handled_exception_text());
        }
        if (!job.finished) mark_done(job);
    }

    void finish_failed(Job& job, const Failure& failure, const char* reason) noexcept {
        try {
            finish(job, failure(reason));
        } catch (...) {
            // No memory even for the failed answer: the job ends unanswered.
        }
    }

    void mark_done(Job& job) {
        // Counted before `done`, so a reaped job is always counted already.
        unreaped_.fetch_add(1, std::memory_order_relaxed);
        job.done.store(true, std::memory_order_release);
    }

    void raise_cancel(Job& job) {
        job.cancel.store(true, std::memory_order_release);
        if (stopper_) stopper_(job);
    }

    size_t unfinished_locked() const {
        size_t count = 0;
        for (const auto& [key, job] : jobs_) {
            if (!job->done.load(std::memory_order_acquire)) ++count;
        }
        return count;
    }

    static void join_all(std::vector<std::unique_ptr<Job>>& jobs) {
        for (auto& job : jobs) {
            if (job->worker.joinable()) job->worker.join();
        }
        jobs.clear();
    }

    WorkerLauncher launcher_;
    Stopper stopper_;
    mutable std::mutex jobs_mutex_;
    std::unordered_map<Key, std::unique_ptr<Job>, Hash> jobs_;
    CompletionQueue<Completion> completions_;
    std::atomic<size_t> unreaped_{0};  // workers counted as finishing, not yet reaped
};

}  // namespace kelvane::plugin::rivulo
