#pragma once
// The job machinery of the search and browse services, generic over what a job
// answers. Each request runs on a worker thread of its own, keyed by session
// and generation; the answers queue under their own mutex in finishing order
// for the host thread; finished jobs are joined on the host thread whenever it
// starts a job or takes the answers, and every job when the machinery goes.
//
// A worker is handed its own job record when it starts and reaches its cancel
// and done flags through it, never through the map: the destructor empties the
// map before it joins, and a search must still see its cancel flag then. The
// record outlives the worker because it is destroyed only after the join.
//
// Neither mutex is held while a worker runs, a thread is joined or a thread is
// started, and no path holds both.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rivulo/search/job_key.h"
#include "rivulo/search/service_job.h"

namespace kelvane::plugin::rivulo {

enum class JobStart : uint8_t {
    started,
    key_in_use,  // a job of that key is still in the map; nothing was started
    no_thread,   // the worker thread could not be made; nothing was started
};

template <typename Completion>
class ServiceJobs {
public:
    // Runs on the worker with the job's own cancel flag; what it returns is queued.
    using Body = std::function<Completion(const std::atomic<bool>* cancel)>;

    explicit ServiceJobs(WorkerLauncher launcher = {})
        : launcher_(launcher ? std::move(launcher) : WorkerLauncher(launch_std_thread)) {}

    ServiceJobs(const ServiceJobs&) = delete;
    ServiceJobs& operator=(const ServiceJobs&) = delete;

    // Cancels every job, waits for every worker, and drops what was not taken.
    ~ServiceJobs() {
        std::vector<std::unique_ptr<ServiceJob>> all;
        {
            std::lock_guard lock(jobs_mutex_);
            for (auto& [key, job] : jobs_) job->cancel.store(true, std::memory_order_release);
            all.reserve(jobs_.size());
            for (auto& [key, job] : jobs_) all.push_back(std::move(job));
            jobs_.clear();
        }
        join_all(all);
    }

    // Host thread.
    JobStart start(const JobKey& key, Body body) {
        reap();
        auto job = std::make_unique<ServiceJob>(key.session_id, key.generation);
        ServiceJob* record = job.get();
        {
            // In the map before the worker exists, so a cancel right after
            // start always finds it.
            std::lock_guard lock(jobs_mutex_);
            if (jobs_.contains(key)) return JobStart::key_in_use;
            jobs_.emplace(key, std::move(job));
        }
        std::thread worker;
        try {
            worker = launcher_([this, record, body = std::move(body)]() { run(*record, body); });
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

    // Host thread. Asks a job that is still running to stop; a finished job or
    // an unknown key is left alone.
    void cancel(const JobKey& key) {
        std::lock_guard lock(jobs_mutex_);
        const auto it = jobs_.find(key);
        if (it != jobs_.end() && !it->second->done.load(std::memory_order_acquire)) {
            it->second->cancel.store(true, std::memory_order_release);
        }
    }

    // Any thread: appends a completion as a worker does.
    void queue(Completion completion) {
        std::lock_guard lock(completions_mutex_);
        completions_.push_back(std::move(completion));
    }

    // Host thread: `out` receives every queued completion in queue order and the
    // queue is left empty (what `out` held is dropped); then finished jobs are
    // joined. The lock covers only the exchange of the two vectors.
    void take(std::vector<Completion>& out) {
        out.clear();
        {
            std::lock_guard lock(completions_mutex_);
            out.swap(completions_);
        }
        reap();
    }

    // Host thread: a job of that key is in the map and has not finished.
    bool running(const JobKey& key) const {
        std::lock_guard lock(jobs_mutex_);
        const auto it = jobs_.find(key);
        return it != jobs_.end() && !it->second->done.load(std::memory_order_acquire);
    }

    // Host thread: jobs in the map, finished or not.
    size_t job_count() const {
        std::lock_guard lock(jobs_mutex_);
        return jobs_.size();
    }

private:
    void run(ServiceJob& job, const Body& body) {
        try {
            queue(body(&job.cancel));
        } catch (...) {
            // The services' bodies turn their own failures into completions;
            // an exception must not end the process from a worker thread.
        }
        // Counted before `done`, so a reaped job is always counted already.
        unreaped_.fetch_add(1, std::memory_order_relaxed);
        job.done.store(true, std::memory_order_release);
    }

    void reap() {
        // Most frames nothing has finished: the take then leaves the job map
        // (and its lock, which the workers share) alone.
        if (unreaped_.load(std::memory_order_relaxed) == 0) return;
        std::vector<std::unique_ptr<ServiceJob>> finished;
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

    static void join_all(std::vector<std::unique_ptr<ServiceJob>>& jobs) {
        for (auto& job : jobs) {
            if (job->worker.joinable()) job->worker.join();
        }
        jobs.clear();
    }

    WorkerLauncher launcher_;
    mutable std::mutex jobs_mutex_;
    std::unordered_map<JobKey, std::unique_ptr<ServiceJob>, JobKeyHash> jobs_;
    std::mutex completions_mutex_;
    std::vector<Completion> completions_;
    std::atomic<size_t> unreaped_{0};  // workers counted as finishing, not yet reaped
};

}  // namespace kelvane::plugin::rivulo
