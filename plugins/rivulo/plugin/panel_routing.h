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

// `log` is the plug-in's logger; the lines carry their service's tag. A
// record that reaches its session or model marks the entry's panel dirty
// when it is open.
void route_resolver_completions(Resolver& resolver, PanelList& panels, const Logger& log);
void route_search_completions(SearchService& service, PanelList& panels, const Logger& log);
// Only open panels take browse records (their browse model checks the generation).
void route_browse_completions(BrowseService& service, PanelList& panels, const Logger& log);
// Every record goes to the shared cache; a non-empty batch marks every open panel dirty.
void route_artwork_completions(ArtworkLoader& loader, ArtworkCache& cache, PanelList& panels);

void mark_open_panels_dirty(PanelList& panels);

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
// and has released its GL objects; an entry without a panel stays.
void remove_closed_panels(PanelList& panels);

}  // namespace kelvane::plugin::rivulo
