#pragma once
// How the search and browse services run a request on the provider registered
// for its kind: one worker job per start, keyed by (session id, generation),
// with the start lines logged on the host thread and nothing logged by the
// workers. A model waits for an answer to every start it makes, so every
// start answers, failed when no provider is registered for the kind, when no
// worker could be made or when the job stopped on an exception; the last two
// carry their reason. A start whose key is still in the map is refused with a
// warning and answers nothing (the models never make one).

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "plugin_support/logger.h"
#include "rivulo/model/display_text.h"
#include "rivulo/model/worker_jobs.h"
#include "rivulo/search/provider_kind_names.h"
#include "rivulo/search/provider_list.h"

namespace kelvane::plugin::rivulo {

// A service's failed answers; the session and generation are filled in by
// ProviderJobs.
template <typename Completion>
struct ProviderJobFailures {
    // No provider is registered for the kind.
    Completion (*no_provider)(ProviderKind kind);
    // No worker could be made: `kind` names the provider kind, `reason` says why.
    Completion (*no_worker)(const std::string& kind, const std::string& reason);
    // The job stopped on an exception: `provider` names the provider, `reason`
    // is the exception's text, which the user is shown.
    Completion (*stopped)(const std::string& provider, const std::string& reason);
};

template <typename Provider, typename Completion>
class ProviderJobs {
public:
    // What a job does with its provider, on the worker: its answer, with the
    // cancel flag polled where the provider can stop.
    using Work = std::function<Completion(Provider& provider, const std::atomic<bool>* cancel)>;

    // `log` and `providers` must outlive this. `launcher` makes the worker
    // threads; empty means std::thread.
    ProviderJobs(const Logger& log, const ProviderList<Provider>& providers, ProviderJobFailures<Completion> failures,
                 WorkerLauncher launcher)
        : log_(log), providers_(providers), failures_(failures), jobs_(std::move(launcher)) {}

    // Host thread. `what` names the job in the log lines ("Search", "Browse
    // root"); `started_detail` ends its start line.
    void start(ProviderKind kind, const JobKey& key, const char* what, const std::string& started_detail, Work work) {
        const auto session = static_cast<unsigned long long>(key.session_id);
        const auto gen = static_cast<unsigned long long>(key.generation);
        const JobStart outcome = jobs_.start(
            key,
            [this, kind, key, work = std::move(work)](typename Jobs::Job& job) {
                jobs_.finish(job, keyed(run(kind, &job.cancel, work), key));
            },
            [this, kind, key](const std::string& reason) {
                std::string shown = reason;
                cut_display_text(shown);
                return keyed(failures_.stopped(provider_name(kind), shown), key);
            });
        switch (outcome) {
            case JobStart::started:
                log_.infof("%s started: session=%llu gen=%llu%s", what, session, gen, started_detail.c_str());
                break;
            case JobStart::key_in_use:
                log_.warnf("%s not started: session=%llu gen=%llu is still running", what, session, gen);
                break;
            case JobStart::at_limit:  // no limit is set
            case JobStart::no_thread:
                jobs_.queue(keyed(failures_.no_worker(provider_kind_name(kind), kNoWorker), key));
                log_.errorf("%s failed: session=%llu gen=%llu: %s", what, session, gen, kNoWorker);
                break;
        }
    }

    // Host thread: asks that job to stop if it still runs; its answer still comes.
    void cancel(const JobKey& key) { jobs_.cancel(key); }

    // Host thread: every queued answer in finishing order (what `out` held is
    // dropped); then finished workers are joined.
    void take(std::vector<Completion>& out) { jobs_.take(out); }

    // Host thread: whether that job was started and has not finished.
    bool running(const JobKey& key) const { return jobs_.running(key); }

private:
    using Jobs = WorkerJobs<Completion>;

    static constexpr const char* kNoWorker = "could not start a worker thread";

    Completion run(ProviderKind kind, const std::atomic<bool>* cancel, const Work& work) const {
        Provider* provider = providers_.find(kind);
        if (provider == nullptr) return failures_.no_provider(kind);
        return work(*provider, cancel);
    }

    // The provider the job ran on: the first of the kind is the one the
    // worker found, unless a stored or cleared key replaced it since.
    std::string provider_name(ProviderKind kind) const {
        const Provider* provider = providers_.find(kind);
        return provider != nullptr ? provider->name() : provider_kind_name(kind);
    }

    static Completion keyed(Completion completion, const JobKey& key) {
        completion.session_id = key.session_id;
        completion.generation = key.generation;
        return completion;
    }

    const Logger& log_;
    const ProviderList<Provider>& providers_;
    ProviderJobFailures<Completion> failures_;
    // Last: its destructor joins the workers while the rest still exists.
    Jobs jobs_;
};

}  // namespace kelvane::plugin::rivulo
