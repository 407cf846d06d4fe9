#include "rivulo/search/search_service.h"

#include <utility>

#include "plugin_support/log_sinks.h"
#include "rivulo/model/display_text.h"
#include "rivulo/search/provider_kind_names.h"

namespace kelvane::plugin::rivulo {
namespace {

SearchCompletion failed_completion(const JobKey& key, SearchError error) {
    SearchCompletion completion;
    completion.generation = key.generation;
    completion.session_id = key.session_id;
    completion.failed = true;
    completion.error = std::move(error);
    return completion;
}

}  // namespace

SearchService::SearchService(ServiceLogger logger, WorkerLauncher launcher)
    : log_(level_callback_sink(std::move(logger)), 128), jobs_(std::move(launcher)) {}

void SearchService::add_provider(std::unique_ptr<SearchProvider> provider) {
    providers_.add(std::move(provider));
}

SearchProvider* SearchService::find_provider(ProviderKind kind) const {
    return providers_.find(kind);
}

void SearchService::start(ProviderKind kind, const SearchRequest& request, const std::string& page_token,
                          uint64_t session_id, uint64_t generation) {
    const JobKey key{session_id, generation};
    const auto session = static_cast<unsigned long long>(session_id);
    const auto gen = static_cast<unsigned long long>(generation);
    const JobStart outcome = jobs_.start(
        key,
        [this, kind, request, page_token, key](SearchJobs::Job& job) {
            jobs_.finish(job, run_job(kind, request, page_token, key, &job.cancel));
        },
        [key, kind](const std::string& reason) {
            return failed_completion(key, SearchError{provider_kind_name(kind), "Search failed", reason, true});
        });
    switch (outcome) {
        case JobStart::started:
            log_.infof("Search started: session=%llu gen=%llu provider=%s", session, gen, provider_kind_name(kind));
            break;
        case JobStart::key_in_use:
            log_.warnf("Search not started: session=%llu gen=%llu is still running", session, gen);
            break;
        case JobStart::at_limit:  // no limit is set
        case JobStart::no_thread:
            // The model waits for an answer to every start it makes.
            jobs_.queue(failed_completion(
                key, SearchError{provider_kind_name(kind), "Search failed", "could not start a worker thread", true}));
            log_.errorf("Search failed: session=%llu gen=%llu: could not start a worker thread", session, gen);
            break;
    }
}

void SearchService::cancel(uint64_t session_id, uint64_t generation) {
    jobs_.cancel({session_id, generation});
}

void SearchService::take_completions(std::vector<SearchCompletion>& out) {
    jobs_.take(out);
}

bool SearchService::is_running(uint64_t session_id, uint64_t generation) const {
    return jobs_.running({session_id, generation});
}

SearchCompletion SearchService::run_job(ProviderKind kind, const SearchRequest& request, const std::string& page_token,
                                        const JobKey& key, const std::atomic<bool>* cancel) {
    SearchProvider* provider = providers_.find(kind);
    if (provider == nullptr) {
        const std::string name = provider_kind_name(kind);
        return failed_completion(key, SearchError{name, "No search provider configured for " + name,
                                                  "No provider registered for this kind", false});
    }
    SearchPage page;
    SearchError error;
    bool ok = false;
    try {
        ok = provider->search(request, page_token, cancel, page, error);
    } catch (...) {
        // A provider never throws on purpose; the model must still get an answer.
        ok = false;
        error = SearchError{provider->name(), "Search failed", "the search provider failed unexpectedly", true};
    }
    if (!ok) return failed_completion(key, std::move(error));
    // Every provider's texts come from outside; here they are cut once, on the worker.
    for (SearchResult& result : page.results) cut_display_texts(result);
    SearchCompletion completion;
    completion.generation = key.generation;
    completion.session_id = key.session_id;
    completion.page = std::move(page);
    return completion;
}

}  // namespace kelvane::plugin::rivulo
