#pragma once
// Where the results of the worker threads meet the panels, and which panel a
// command or the shared queue acts on. Host thread only.
//
// Each drain takes its service's whole batch at once (one swap under the
// service's lock) and hands every record, in queue order, to the first entry
// that matches it; a record no entry takes is dropped with an information
// line. Closed panels still in the list keep taking resolves and searches
// until the frame that removes them.
#include <cstdint>
#include <map>
#include <string>

#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"
#include "rivulo/artwork/artwork_cache.h"
#include "rivulo/artwork/artwork_loader.h"
#include "rivulo/panel/last_playing_panel.h"
#include "rivulo/playback/resolver.h"
#include "rivulo/plugin/panel_entry.h"
#include "rivulo/search/browse_service.h"
#include "rivulo/search/search_service.h"

namespace kelvane::plugin::rivulo {

// Why a search provider is missing and what to do about it, by provider name:
// a search for that provider then says so after its own message.
class SearchCauses {
public:
    void set(ProviderKind kind, std::string cause);
    void clear(ProviderKind kind);
    // Adds the cause to a failure that says only that no provider is registered.
    void explain(SearchError& error) const;

private:
    std::map<std::string, std::string> causes_;
};

// `log` is the plug-in's logger; the lines carry their service's tag. A
// record that reaches its session or model marks the entry's panel dirty
// when it is open.
void route_resolver_completions(Resolver& resolver, PanelList& panels, const Logger& log);
void route_search_completions(SearchService& service, PanelList& panels, const Logger& log,
                              const SearchCauses* causes = nullptr);

// The browse failures already in the log, the last one per provider. Every
// panel's sidebar asks for its library when it opens, so the same failure
// (a library that is not connected) comes again and again: it is logged once,
// and again only after that provider has answered with a listing.
class BrowseFailureLog {
public:
    // True when the failure is to be logged (and is remembered as logged).
    bool first_time(const std::string& provider, const std::string& message);
    void answered(const std::string& provider);

private:
    std::map<std::string, std::string> logged_;
};

// Only open panels take browse records (their browse model checks the generation).
void route_browse_completions(BrowseService& service, PanelList& panels, const Logger& log, BrowseFailureLog& failures);
// Every record goes to the shared cache; a non-empty batch marks every open panel dirty.
void route_artwork_completions(ArtworkLoader& loader, ArtworkCache& cache, PanelList& panels);

void mark_open_panels_dirty(PanelList& panels);
// Every open panel whose library of `kind` failed asks for it again: its
// provider has just arrived, and the failure it shows is no longer true.
void reopen_failed_libraries(PanelList& panels, BrowseService* service, ProviderKind kind);

// What an entry must have to be chosen.
enum class EntryNeed : uint8_t { panel, search_model, session };

// The focused open panel when the host can tell (the first in list order);
// otherwise the open panel with the largest touch stamp, the oldest of equals.
// Null when no open entry has what `need` asks for.
PanelEntry* focus_rule(PanelList& panels, HostApi host, EntryNeed need);
// Only the focused part of the rule: null when the host cannot tell or no
// open panel has the focus.
PanelEntry* focused_entry(PanelList& panels, HostApi host, EntryNeed need);
// From the newest entry back, the first with a session and an open panel.
PanelEntry* newest_open_entry(PanelList& panels);
// The first entry in `pane` (closed panels still listed included).
PanelEntry* find_entry_by_pane(PanelList& panels, int32_t pane);
// The panel that moves the shared queue on at the end of an item: the one
// that started the current item (`last_playing`) while it is open, else the
// focus rule.
PanelEntry* playback_follower(PanelList& panels, HostApi host, const LastPlayingPanel& last_playing);

// Removes, keeping the order of the rest, every entry whose panel is closed
// and has released its GL objects; an entry without a panel stays. A closed
// entry whose session opens a stream has it stopped, and stays until the
// open's worker has ended.
void remove_closed_panels(PanelList& panels);

}  // namespace kelvane::plugin::rivulo
