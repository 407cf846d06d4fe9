#pragma once
// Runs every search on a worker thread of its own with the provider registered
// for the requested kind, and queues each outcome for the host thread, which
// takes them once per frame. Every public operation is for the host thread;
// the service logs only there.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin_support/logger.h"
#include "rivulo/model/service_logger.h"
#include "rivulo/model/worker_jobs.h"
#include "rivulo/search/provider_jobs.h"
#include "rivulo/search/provider_list.h"
#include "rivulo/search/search_completion.h"
#include "rivulo/search/search_provider.h"
#include "rivulo/search/search_request.h"

namespace kelvane::plugin::rivulo {

// The detail of a search for a kind that has no provider registered.
inline constexpr const char* kNoSearchProviderDetail = "No provider registered for this kind";

class SearchService {
public:
    // `launcher` makes the worker threads; empty means std::thread.
    explicit SearchService(ServiceLogger logger, WorkerLauncher launcher = {});
    // Cancels every search, waits for the workers (each until its provider
    // returns) and drops the completions nobody took.
    ~SearchService() = default;

    SearchService(const SearchService&) = delete;
    SearchService& operator=(const SearchService&) = delete;

    // Takes ownership; a null provider is ignored. Safe while searches run.
    void add_provider(std::unique_ptr<SearchProvider> provider);
    // `provider` serves its kind from the next search on, in the place of the
    // one that did; null leaves `kind` without one. A search already running
    // finishes with the provider it started with.
    void replace_provider(ProviderKind kind, std::unique_ptr<SearchProvider> provider);
    // The first provider registered for the kind, or null.
    SearchProvider* find_provider(ProviderKind kind) const;

    // Starts one search job keyed by (session_id, generation). Every start
    // queues exactly one completion, unless a job of the same key is still in
    // the map: that start is refused with a warning line. A worker that cannot
    // be made gives a failed, retryable completion at once; a search that
    // stops on an exception gives one whose detail is the exception's text.
    void start(ProviderKind kind, const SearchRequest& request, const std::string& page_token, uint64_t session_id,
               uint64_t generation);
    // Asks that search to stop if it still runs; its completion still arrives.
    void cancel(uint64_t session_id, uint64_t generation);
    // Moves every queued completion into `out` in finishing order (what `out`
    // held is dropped), then joins finished workers.
    void take_completions(std::vector<SearchCompletion>& out);

    // Whether that search is still running (started and not finished).
    bool is_running(uint64_t session_id, uint64_t generation) const;

private:
    // Lines are formatted into 128 bytes: longer ones are cut to 127.
    Logger log_;
    ProviderList<SearchProvider> providers_;
    // Last: its destructor joins the workers while the providers still exist.
    ProviderJobs<SearchProvider, SearchCompletion> jobs_;
};

}  // namespace kelvane::plugin::rivulo
