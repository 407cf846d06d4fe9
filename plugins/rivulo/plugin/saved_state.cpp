#include "rivulo/plugin/saved_state.h"

#include "rivulo/search/provider_kind_names.h"

namespace kelvane::plugin::rivulo {
namespace {

bool queue_empty(const PlayQueue& queue) {
    return !queue.has_current() && queue.upcoming().empty();
}

}  // namespace

std::string write_saved_state(const PanelEntry& entry, const PlayQueue& queue) {
    const PlaybackSession& session = *entry.session;
    SavedPane pane;
    pane.url = session.url();
    pane.volume = session.volume();
    pane.quality = session.quality_policy();
    if (entry.search_model) pane.search_provider = provider_kind_name(entry.search_model->provider);
    pane.repeat_mode = static_cast<int32_t>(queue.repeat_mode());
    pane.shuffle = queue.shuffle();
    if (const QueueItem* current = queue.current()) pane.queue.push_back(*current);
    pane.queue.insert(pane.queue.end(), queue.upcoming().begin(), queue.upcoming().end());
    return write_saved_pane(pane);
}

void apply_saved_state(PanelEntry& entry, PlayQueue& queue, const char* text) {
    if (text == nullptr || !entry.session) return;
    PlaybackSession& session = *entry.session;
    const SavedPane pane = read_saved_pane(text);
    session.set_volume(pane.volume);
    session.set_quality_policy(pane.quality);

    if (entry.search_model && !pane.search_provider.empty()) {
        for (ProviderKind kind :
             {ProviderKind::youtube, ProviderKind::twitch, ProviderKind::soundcloud, ProviderKind::spotify}) {
            if (pane.search_provider == provider_kind_name(kind)) {
                entry.search_model->set_provider(kind);
                break;
            }
        }
    }
    if (!pane.url.empty()) session.open_url(pane.url);

    // The queue belongs to the whole plug-in but is saved with every pane:
    // only the first pane restored into an empty queue brings it back, so a
    // second pane neither appends the items again nor shuffles them again.
    if (!queue_empty(queue)) return;
    queue.set_repeat_mode(pane.repeat_mode);
    bool first = true;
    for (const QueueItem& item : pane.queue) {
        queue.append(item);
        if (first) queue.advance();
        first = false;
    }
    // Shuffle goes on once the items are in: they are shuffled afresh, and
    // turning shuffle off brings back the order they were saved in.
    if (pane.shuffle) queue.set_shuffle(true);
}

}  // namespace kelvane::plugin::rivulo
