/*
 * Each start hands ProviderJobs a lambda that calls the provider on a worker and turns its result
 * into a completion, with display texts cut on success. The three failure builders here fill the
 * failure table in the order missing provider, missing worker, stopped job. Completions wait in
 * ProviderJobs until the host thread takes them.
 */
#include "rivulo/search/browse_service.h"

#include <utility>

#include "plugin_support/log_sinks.h"
#include "rivulo/model/display_text.h"
#include "rivulo/search/provider_kind_names.h"

namespace kelvane::plugin::rivulo {
namespace {

BrowseCompletion failed_browse(BrowseError error) {
    // Session and generation stay 0 here; ProviderJobs fills them in.
    BrowseCompletion completion;
    completion.failed = true;
    completion.error = std::move(error);
    return completion;
}

// Which library is missing and why: the music-streaming provider is registered
// when its bridge connects, and the other services have no library to list.
BrowseCompletion no_browse_provider(ProviderKind kind) {
    const std::string name = provider_kind_name(kind);
    // Spotify gives "<name> not connected", any other kind "<name> has no library to browse".
    if (kind == ProviderKind::spotify) return failed_browse(BrowseError{name, name + " not connected"});
    return failed_browse(BrowseError{name, name + " has no library to browse"});
}

BrowseCompletion browse_failed(const std::string& provider, const std::string& reason) {
    // Serves both the no-worker and the stopped case: "could not start a worker thread" becomes
    // "Browse failed: could not start a worker thread".
    return failed_browse(BrowseError{provider, "Browse failed: " + reason});
}

// Every provider's texts come from outside; here they are cut once, on the worker.
BrowseCompletion listed(BrowseListing listing) {
    for (BrowseItem& item : listing.items) {
        // Only titles, subtitles and the parent title are cut; ids and artwork URLs pass
        // unchanged.
        cut_display_text(item.title);
        cut_display_text(item.subtitle);
    }
    cut_display_text(listing.parent_title);
    BrowseCompletion completion;
    completion.listing = std::move(listing);
    return completion;
}

}  // namespace

BrowseService::BrowseService(ServiceLogger logger, WorkerLauncher launcher)
    : log_(level_callback_sink(std::move(logger)), 128),
      jobs_(log_, providers_, {no_browse_provider, browse_failed, browse_failed}, std::move(launcher)) {}

void BrowseService::add_provider(std::unique_ptr<BrowseProvider> provider) {
    providers_.add(std::move(provider));
}

BrowseProvider* BrowseService::find_provider(ProviderKind kind) const {
    return providers_.find(kind);
}

// The start lines carry neither the provider nor the container id.
void BrowseService::start_root(ProviderKind kind, uint64_t session_id, uint64_t generation) {
    // The root job leaves parent_id empty, which BrowseModel::on_listing reads as a top level.
    jobs_.start(kind, JobKey{session_id, generation}, "Browse root", "",
                [](BrowseProvider& provider, const std::atomic<bool>* cancel) {
                    BrowseListing listing;
                    BrowseError error;
                    // list_root fills only the items; has_more and the page token stay at their
                    // defaults.
                    if (!provider.list_root(cancel, listing.items, error)) return failed_browse(std::move(error));
                    return listed(std::move(listing));
                });
}

void BrowseService::start_children(ProviderKind kind, const std::string& parent_id, const std::string& page_token,
                                   uint64_t session_id, uint64_t generation) {
    jobs_.start(kind, JobKey{session_id, generation}, "Browse children", "",
                [parent_id, page_token](BrowseProvider& provider, const std::atomic<bool>* cancel) {
                    BrowseListing listing;
                    BrowseError error;
                    if (!provider.list_children(parent_id, page_token, cancel, listing, error)) {
                        return failed_browse(std::move(error));
                    }
                    return listed(std::move(listing));
                });
}

void BrowseService::take_completions(std::vector<BrowseCompletion>& out) {
    jobs_.take(out);
}

bool BrowseService::is_running(uint64_t session_id, uint64_t generation) const {
    return jobs_.running({session_id, generation});
}

}  // namespace kelvane::plugin::rivulo
