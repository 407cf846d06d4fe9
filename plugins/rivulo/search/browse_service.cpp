#include "rivulo/search/browse_service.h"

#include <utility>

#include "plugin_support/log_sinks.h"
#include "rivulo/model/display_text.h"
#include "rivulo/search/provider_kind_names.h"

namespace kelvane::plugin::rivulo {
namespace {

BrowseCompletion failed_completion(const JobKey& key, BrowseError error) {
    BrowseCompletion completion;
    completion.session_id = key.session_id;
    completion.generation = key.generation;
    completion.failed = true;
    completion.error = std::move(error);
    return completion;
}

BrowseCompletion no_provider(const JobKey& key) {
    return failed_completion(key, BrowseError{"Unknown", "No browse provider configured"});
}

// A provider never throws on purpose; the model must still get an answer.
BrowseError provider_failure(const BrowseProvider& provider) {
    return BrowseError{provider.name(), "Browse failed: the browse provider failed unexpectedly"};
}

// Every provider's texts come from outside; here they are cut once, on the worker.
void cut_display_texts(BrowseListing& listing) {
    for (BrowseItem& item : listing.items) {
        cut_display_text(item.title);
        cut_display_text(item.subtitle);
    }
    cut_display_text(listing.parent_title);
}

}  // namespace

BrowseService::BrowseService(ServiceLogger logger, WorkerLauncher launcher)
    : log_(level_callback_sink(std::move(logger)), 128), jobs_(std::move(launcher)) {}

void BrowseService::add_provider(std::unique_ptr<BrowseProvider> provider) {
    providers_.add(std::move(provider));
}

BrowseProvider* BrowseService::find_provider(ProviderKind kind) const {
    return providers_.find(kind);
}

void BrowseService::start_root(ProviderKind kind, uint64_t session_id, uint64_t generation) {
    const JobKey key{session_id, generation};
    start(kind, key, "root",
          [this, kind, key](BrowseJobs::Job& job) { jobs_.finish(job, run_root(kind, key, &job.cancel)); });
}

void BrowseService::start_children(ProviderKind kind, const std::string& parent_id, const std::string& page_token,
                                   uint64_t session_id, uint64_t generation) {
    const JobKey key{session_id, generation};
    start(kind, key, "children", [this, kind, parent_id, page_token, key](BrowseJobs::Job& job) {
        jobs_.finish(job, run_children(kind, parent_id, page_token, key, &job.cancel));
    });
}

// The start lines carry neither the provider nor the container id.
void BrowseService::start(ProviderKind kind, const JobKey& key, const char* what, BrowseJobs::Body body) {
    const auto session = static_cast<unsigned long long>(key.session_id);
    const auto gen = static_cast<unsigned long long>(key.generation);
    const auto failure = [key, kind](const std::string& reason) {
        return failed_completion(key, BrowseError{provider_kind_name(kind), "Browse failed: " + reason});
    };
    switch (jobs_.start(key, std::move(body), failure)) {
        case JobStart::started:
            log_.infof("Browse %s started: session=%llu gen=%llu", what, session, gen);
            break;
        case JobStart::key_in_use:
            log_.warnf("Browse %s not started: session=%llu gen=%llu is still running", what, session, gen);
            break;
        case JobStart::at_limit:  // no limit is set
        case JobStart::no_thread:
            // The model waits for an answer to every start it makes.
            jobs_.queue(failed_completion(
                key, BrowseError{provider_kind_name(kind), "Browse failed: could not start a worker thread"}));
            log_.errorf("Browse %s failed: session=%llu gen=%llu: could not start a worker thread", what, session, gen);
            break;
    }
}

void BrowseService::take_completions(std::vector<BrowseCompletion>& out) {
    jobs_.take(out);
}

bool BrowseService::is_running(uint64_t session_id, uint64_t generation) const {
    return jobs_.running({session_id, generation});
}

BrowseCompletion BrowseService::run_root(ProviderKind kind, const JobKey& key, const std::atomic<bool>* cancel) {
    BrowseProvider* provider = providers_.find(kind);
    if (provider == nullptr) return no_provider(key);
    std::vector<BrowseItem> items;
    BrowseError error;
    bool ok = false;
    try {
        ok = provider->list_root(cancel, items, error);
    } catch (...) {
        ok = false;
        error = provider_failure(*provider);
    }
    if (!ok) return failed_completion(key, std::move(error));
    BrowseCompletion completion;
    completion.session_id = key.session_id;
    completion.generation = key.generation;
    completion.listing.items = std::move(items);
    cut_display_texts(completion.listing);
    return completion;
}

BrowseCompletion BrowseService::run_children(ProviderKind kind, const std::string& parent_id,
                                             const std::string& page_token, const JobKey& key,
                                             const std::atomic<bool>* cancel) {
    BrowseProvider* provider = providers_.find(kind);
    if (provider == nullptr) return no_provider(key);
    BrowseListing listing;
    BrowseError error;
    bool ok = false;
    try {
        ok = provider->list_children(parent_id, page_token, cancel, listing, error);
    } catch (...) {
        ok = false;
        error = provider_failure(*provider);
    }
    if (!ok) return failed_completion(key, std::move(error));
    BrowseCompletion completion;
    completion.session_id = key.session_id;
    completion.generation = key.generation;
    completion.listing = std::move(listing);
    cut_display_texts(completion.listing);
    return completion;
}

}  // namespace kelvane::plugin::rivulo
