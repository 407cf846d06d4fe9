/*
 * Connects worker results and user commands to panel entries. Each route function takes its
 * service's finished batch and finds the entry for each record: resolver records by session,
 * search records by search model, browse records by an open panel's browse session id. It hands
 * the record over and marks the panel dirty, and logs and drops any record no entry matches. The
 * selection functions pick an entry by focus, touch stamp, creation order, pane or last playing
 * panel. remove_closed_panels prunes an entry once its panel is closed and GL-released and no
 * stream open is still ending.
 */
#include "rivulo/plugin/panel_routing.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "rivulo/model/service_log.h"
#include "rivulo/playback/resolve_drain.h"
#include "rivulo/search/provider_kind_names.h"

namespace kelvane::plugin::rivulo {
namespace {

// Casts for the %llu format, since uint64_t need not be unsigned long long.
unsigned long long ull(uint64_t v) {
    return static_cast<unsigned long long>(v);
}

bool has_need(const PanelEntry& e, EntryNeed need) {
    // A missing or closed panel fails every need; the panel need asks nothing more, and the other
    // two also require their pointer.
    if (!panel_open(e)) return false;
    switch (need) {
        case EntryNeed::panel:
            return true;
        case EntryNeed::search_model:
            return e.search_model != nullptr;
        case EntryNeed::session:
            return e.session != nullptr;
    }
    return false;
}

// Matches on the session's id, not the search model's; the first match in list order wins.
PanelEntry* entry_of_session(PanelList& panels, uint64_t session_id) {
    for (auto& e : panels) {
        if (e->session && e->session->session_id() == session_id) return e.get();
    }
    return nullptr;
}

void mark_dirty_if_open(PanelEntry& e) {
    if (panel_open(e)) e.panel->mark_dirty();
}

}  // namespace

void mark_open_panels_dirty(PanelList& panels) {
    for (auto& e : panels) mark_dirty_if_open(*e);
}

void reopen_failed_libraries(PanelList& panels, BrowseService* service, ProviderKind kind) {
    if (service == nullptr) return;
    for (auto& e : panels) {
        if (!panel_open(*e)) continue;
        BrowseModel& browse = e->panel->browse_model();
        // Only panels of the given provider that show an error reload their root; the others keep
        // their listing.
        if (browse.provider == kind && browse.has_error) browse.open_root(service);
    }
}

void route_resolver_completions(Resolver& resolver, PanelList& panels, const Logger& log) {
    const Logger resolver_log = log.sub(kResolverLogPrefix);
    // The sink refers to the local resolver_log by reference, so it is valid only for the duration
    // of the drain call.
    const ServiceLogger sink = [&resolver_log](int32_t level, const char* message) {
        // A null message is written as an empty line, and the integer level goes through
        // log_level_from_int.
        resolver_log.write(log_level_from_int(level), message != nullptr ? message : "");
    };
    drain_resolver_completions(
        resolver,
        [&panels](uint64_t id) -> ResolveClient* {
            // panel_open is not checked here, so closed entries still in the list keep taking
            // their session's results.
            PanelEntry* e = entry_of_session(panels, id);
            return e != nullptr ? e->session.get() : nullptr;
        },
        sink,
        [&panels](uint64_t id) {
            // Only open panels are marked dirty; a closed entry takes the record without a redraw.
            if (PanelEntry* e = entry_of_session(panels, id)) mark_dirty_if_open(*e);
        });
}

void SearchCauses::set(ProviderKind kind, std::string cause) {
    // Keyed by provider name so that explain can look up the string in SearchError::provider;
    // setting a cause again replaces the earlier one.
    causes_[provider_kind_name(kind)] = std::move(cause);
}

void SearchCauses::clear(ProviderKind kind) {
    causes_.erase(provider_kind_name(kind));
}

void SearchCauses::explain(SearchError& error) const {
    // Only failures whose detail equals kNoSearchProviderDetail get a cause; for example, message
    // "m" with cause "c" becomes "m: c".
    if (error.detail != kNoSearchProviderDetail) return;
    const auto at = causes_.find(error.provider);
    if (at != causes_.end()) error.message += ": " + at->second;
}

void route_search_completions(SearchService& service, PanelList& panels, const Logger& log,
                              const SearchCauses* causes) {
    std::vector<SearchCompletion> done;
    // One call moves the whole finished batch into the local vector.
    service.take_completions(done);
    for (SearchCompletion& c : done) {
        PanelEntry* entry = nullptr;
        for (auto& e : panels) {
            // Search records match on the search model's own session id, and the panel's open
            // state is not checked.
            if (e->search_model && e->search_model->session_id == c.session_id) {
                entry = e.get();
                break;
            }
        }
        if (entry == nullptr) {
            log.infof("[search] Dropping completion for destroyed session %llu", ull(c.session_id));
            continue;
        }
        SearchModel& model = *entry->search_model;
        // An older record, for example gen 3 while the model is at gen 4, is logged and dropped,
        // so older results never replace newer ones.
        if (model.generation != c.generation) {
            log.infof("[search] Dropping stale completion: session %llu gen %llu (current %llu)", ull(c.session_id),
                      ull(c.generation), ull(model.generation));
            continue;
        }
        if (c.failed) {
            // The cause is appended before logging, so the log line and the model's error carry
            // the same message.
            if (causes != nullptr) causes->explain(c.error);
            log.warnf("[search] %s: %s (%s)", c.error.provider.c_str(), c.error.message.c_str(),
                      c.error.detail.c_str());
            model.on_error(std::move(c.error), c.generation);
        } else {
            model.on_results(std::move(c.page), c.generation);
        }
        mark_dirty_if_open(*entry);
    }
}

bool BrowseFailureLog::first_time(const std::string& provider, const std::string& message) {
    // try_emplace inserts only a new provider; a stored equal message suppresses the log line,
    // while a different message replaces it and is logged.
    auto [at, added] = logged_.try_emplace(provider, message);
    if (added) return true;
    if (at->second == message) return false;
    at->second = message;
    return true;
}

void BrowseFailureLog::answered(const std::string& provider) {
    // Erasing the entry lets the next failure of this provider be logged again.
    logged_.erase(provider);
}

void route_browse_completions(BrowseService& service, PanelList& panels, const Logger& log,
                              BrowseFailureLog& failures) {
    std::vector<BrowseCompletion> done;
    service.take_completions(done);
    for (const BrowseCompletion& c : done) {
        PanelEntry* entry = nullptr;
        for (auto& e : panels) {
            // A closed panel never matches, so its record falls to the drop branch.
            if (panel_open(*e) && e->panel->browse_session_id() == c.session_id) {
                entry = e.get();
                break;
            }
        }
        if (entry == nullptr) {
            log.infof("[browse] Dropping completion for destroyed session %llu", ull(c.session_id));
            continue;
        }
        if (!c.failed) {
            // A success clears the provider of the panel's browse model, not the provider named in
            // the record.
            failures.answered(provider_kind_name(entry->panel->browse_model().provider));
        } else if (failures.first_time(c.error.provider, c.error.message)) {
            log.warnf("[browse] %s: %s", c.error.provider.c_str(), c.error.message.c_str());
        }
        // The record reaches the panel whether or not its failure was logged.
        entry->panel->on_browse_completion(c);
        entry->panel->mark_dirty();
    }
}

void route_artwork_completions(ArtworkLoader& loader, ArtworkCache& cache, PanelList& panels) {
    std::vector<ArtworkCompletion> done;
    loader.take_completions(done);
    for (ArtworkCompletion& c : done) {
        if (c.ok) {
            cache.store(c.url, std::move(c.image));
        } else {
            cache.mark_failed(c.url);
        }
    }
    // Every open panel is marked, not only those that asked for an image; an empty batch marks
    // none.
    if (!done.empty()) mark_open_panels_dirty(panels);
}

PanelEntry* focused_entry(PanelList& panels, HostApi host, EntryNeed need) {
    // Without the host's focus query there is no focused entry, and focus_rule falls back to touch
    // stamps.
    if (!host.offers(&KelvaneHostTable::is_panel_focused)) return nullptr;
    for (auto& e : panels) {
        // A missing answer from the host counts as not focused through value_or(0).
        if (has_need(*e, need) && host.is_panel_focused(e->panel->id()).value_or(0) != 0) return e.get();
    }
    return nullptr;
}

PanelEntry* focus_rule(PanelList& panels, HostApi host, EntryNeed need) {
    if (PanelEntry* focused = focused_entry(panels, host, need)) return focused;
    PanelEntry* best = nullptr;
    for (auto& e : panels) {
        if (!has_need(*e, need)) continue;
        // The strict greater-than keeps the earliest of equal stamps; entries never touched have
        // stamp 0.
        if (best == nullptr || e->touch_stamp > best->touch_stamp) best = e.get();
    }
    return best;
}

PanelEntry* newest_open_entry(PanelList& panels) {
    // Walks from the back because the list is in creation order, newest last.
    for (auto it = panels.rbegin(); it != panels.rend(); ++it) {
        if (has_need(**it, EntryNeed::session)) return it->get();
    }
    return nullptr;
}

PanelEntry* find_entry_by_pane(PanelList& panels, int32_t pane) {
    for (auto& e : panels) {
        // There is no panel_open check, so a closed entry still in the list can be returned.
        if (e->pane_id == pane) return e.get();
    }
    return nullptr;
}

PanelEntry* playback_follower(PanelList& panels, HostApi host, const LastPlayingPanel& last_playing) {
    // Following by focus alone would stop the shared queue at the end of an
    // item whenever the user works in another panel.
    if (last_playing.panel_id >= 0) {
        for (auto& e : panels) {
            if (panel_open(*e) && e->panel->id() == last_playing.panel_id) return e.get();
        }
    }
    return focus_rule(panels, host, EntryNeed::panel);
}

void remove_closed_panels(PanelList& panels) {
    std::erase_if(panels, [](const std::unique_ptr<PanelEntry>& e) {
        // The entry stays while its panel is missing, still open, or still holding its GL objects.
        if (e->panel == nullptr || !e->panel->is_closed() || !e->panel->is_gl_released()) return false;
        PlaybackSession* session = e->session.get();
        // With no session, or a session that is neither opening nor ending an open, the entry is
        // removed at once.
        if (session == nullptr || (session->state() != PlaybackState::opening && !session->opens_ending())) return true;
        // A stream still opening is told to give up, and the entry waits for
        // its worker to end: destroying the session would wait for it here,
        // on the host thread, while it may still wait on the network.
        (void)session->stop();
        // After stop(), the entry is removed in this pass only if the open has finished ending;
        // otherwise a later call tries again.
        return !session->opens_ending();
    });
}

}  // namespace kelvane::plugin::rivulo
