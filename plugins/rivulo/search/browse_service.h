#pragma once
// Runs every library request (a provider's top level, or the entries of one
// container) on a worker thread of its own with the browse provider registered
// for the requested kind, exactly as the search service runs searches, and
// queues each outcome for the host thread, which takes them once per frame.
// Every public operation is for the host thread; the service logs only there.
// There is no cancel: only the destructor asks running jobs to stop.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin_support/logger.h"
#include "rivulo/model/service_logger.h"
#include "rivulo/model/worker_jobs.h"
#include "rivulo/search/browse_completion.h"
#include "rivulo/search/browse_provider.h"
#include "rivulo/search/provider_jobs.h"
#include "rivulo/search/provider_list.h"

namespace kelvane::plugin::rivulo {

class BrowseService {
public:
    // `launcher` makes the worker threads; empty means std::thread.
    explicit BrowseService(ServiceLogger logger, WorkerLauncher launcher = {});
    // Cancels every job, waits for the workers (each until its provider
    // returns) and drops the completions nobody took.
    ~BrowseService() = default;

    BrowseService(const BrowseService&) = delete;
    BrowseService& operator=(const BrowseService&) = delete;

    // Takes ownership; a null provider is ignored. Safe while jobs run (the
    // music-streaming provider arrives when its bridge connects).
    void add_provider(std::unique_ptr<BrowseProvider> provider);
    // The first provider registered for the kind, or null.
    BrowseProvider* find_provider(ProviderKind kind) const;

    // Starts one job keyed by (session_id, generation). Every start queues
    // exactly one completion, unless a job of the same key is still in the
    // map: that start is refused with a warning line. A worker that cannot be
    // made gives a failed completion at once, and a job that stops on an
    // exception one whose message ends with the exception's text. No provider
    // for the kind: a failed completion from the kind's name that says why,
    // "Spotify not connected" (its provider comes with the bridge's
    // connection) or "YouTube has no library to browse".
    void start_root(ProviderKind kind, uint64_t session_id, uint64_t generation);
    void start_children(ProviderKind kind, const std::string& parent_id, const std::string& page_token,
                        uint64_t session_id, uint64_t generation);

    // Moves every queued completion into `out` in finishing order (what `out`
    // held is dropped), then joins finished workers.
    void take_completions(std::vector<BrowseCompletion>& out);

    // Whether that job is still running (started and not finished).
    bool is_running(uint64_t session_id, uint64_t generation) const;

private:
    // Lines are formatted into 128 bytes: longer ones are cut to 127.
    Logger log_;
    ProviderList<BrowseProvider> providers_;
    // Last: its destructor joins the workers while the providers still exist.
    ProviderJobs<BrowseProvider, BrowseCompletion> jobs_;
};

}  // namespace kelvane::plugin::rivulo
