#include "rivulo/plugin/saved_state.h"

#include "rivulo/search/provider_kind_names.h"

namespace kelvane::plugin::rivulo {
namespace {

bool queue_empty(const PlayQueue& queue) {
    return !queue.has_current() && queue.upcoming().empty();
}

// The pane's volume is the one its panel shows and its slider sets; a pane
// without a panel keeps it in its session.
float pane_volume(const PanelEntry& entry) {
    return entry.panel ? entry.panel->playback().volume_to_keep() : entry.session->volume();
}

void restore_pane_volume(PanelEntry& entry, float volume) {
    if (entry.panel) entry.panel->playback().set_volume(volume);
    else entry.session->set_volume(volume);
}

}  // namespace

std::string write_saved_state(const PanelEntry& entry, const PlayQueue& queue) {
    const PlaybackSession& session = *entry.session;
    SavedPane pane;
    pane.url = session.url();
    pane.volume = pane_volume(entry);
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
    restore_pane_volume(entry, pane.volume);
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
    // The first item was the queue's current one. When the pane's address
    // is another (a link opened on its own), that address is what plays
    // again, and every saved item is still to come: the first made current
    // would be named as playing while the link plays.
    bool first = pane.url.empty() || (!pane.queue.empty() && pane.queue.front().uri == pane.url);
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
