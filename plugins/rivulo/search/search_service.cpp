/*
 * Runs each search through a generic job runner. start wraps the request and page token in a body,
 * and the runner calls that body on a worker with the kind's provider and that job's cancel flag;
 * finished completions wait there until the host takes them. The body asks the provider for one
 * page into a fresh page and error, then cuts the display texts of every hit on the worker. Three
 * failure builders are handed to the runner at construction: one for a kind without a provider,
 * one for a worker that cannot start and one for a stopped search. The add, replace and find calls
 * go straight to the provider list.
 */
#include "rivulo/search/search_service.h"

#include <utility>

#include "plugin_support/log_sinks.h"
#include "rivulo/model/display_text.h"
#include "rivulo/search/provider_kind_names.h"

namespace kelvane::plugin::rivulo {
namespace {

SearchCompletion failed_search(SearchError error) {
    SearchCompletion completion;
    completion.failed = true;
    completion.error = std::move(error);
    return completion;
}

SearchCompletion no_search_provider(ProviderKind kind) {
    const std::string name = provider_kind_name(kind);
    return failed_search(
        SearchError{name, "No search provider configured for " + name, kNoSearchProviderDetail, false});
}

SearchCompletion no_search_worker(const std::string& kind, const std::string& reason) {
    return failed_search(SearchError{kind, "Search failed", reason, true});
}

// The search bar shows the message: a provider that stopped says why there.
SearchCompletion search_stopped(const std::string& provider, const std::string& reason) {
    return failed_search(SearchError{provider, "Search failed: " + reason, reason, true});
}

SearchCompletion search_with(SearchProvider& provider, const SearchRequest& request, const std::string& page_token,
                             const std::atomic<bool>* cancel) {
    SearchPage page;
    SearchError error;
    // A failed search returns only the error; whatever the provider left in page is dropped, as
    // its contract allows.
    if (!provider.search(request, page_token, cancel, page, error)) return failed_search(std::move(error));
    // Every provider's texts come from outside; here they are cut once, on the worker.
    for (SearchResult& result : page.results) cut_display_texts(result);
    SearchCompletion completion;
    completion.page = std::move(page);
    return completion;
}

}  // namespace

SearchService::SearchService(ServiceLogger logger, WorkerLauncher launcher)
    : log_(level_callback_sink(std::move(logger)), 128),
      jobs_(log_, providers_, {no_search_provider, no_search_worker, search_stopped}, std::move(launcher)) {}

void SearchService::add_provider(std::unique_ptr<SearchProvider> provider) {
    providers_.add(std::move(provider));
}

void SearchService::replace_provider(ProviderKind kind, std::unique_ptr<SearchProvider> provider) {
    providers_.replace(kind, std::move(provider));
}

SearchProvider* SearchService::find_provider(ProviderKind kind) const {
    return providers_.find(kind);
}

void SearchService::start(ProviderKind kind, const SearchRequest& request, const std::string& page_token,
                          uint64_t session_id, uint64_t generation) {
    jobs_.start(kind, JobKey{session_id, generation}, "Search", std::string(" provider=") + provider_kind_name(kind),
                [request, page_token](SearchProvider& provider, const std::atomic<bool>* cancel) {
                    return search_with(provider, request, page_token, cancel);
                });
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

}  // namespace kelvane::plugin::rivulo
