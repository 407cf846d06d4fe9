#pragma once
// One opened rivulo panel as the plug-in object holds it: its playback
// session, its controller and its search model under one session id, the host
// pane it sits in and when the user last turned to it.
#include <cstdint>
#include <memory>
#include <vector>

#include "rivulo/panel/player_panel.h"
#include "rivulo/search/search_model.h"
#include "rivulo/session/playback_session.h"

namespace kelvane::plugin::rivulo {

// Members go in reverse order: the search model, then the panel (which by
// then has released its host callbacks and GL objects), then the session.
// Work still running for the session id on a worker is not cancelled; its
// completion finds no entry and is dropped by the drains.
struct PanelEntry {
    std::unique_ptr<PlaybackSession> session;
    std::unique_ptr<PlayerPanel> panel;
    std::unique_ptr<SearchModel> search_model;
    int32_t pane_id = -1;    // the host pane holding the panel; -1 until known
    double touch_stamp = 0;  // 0 until first touched; larger is more recent
};

// Creation order, newest last.
using PanelList = std::vector<std::unique_ptr<PanelEntry>>;

// The panel exists and the host has not closed it.
bool panel_open(const PanelEntry& entry);

// Stamps `entry` as the most recently touched panel (one counter shared by
// all panels, so every touch gives a larger stamp than any before).
void touch_panel_entry(PanelEntry& entry);
// The shared counter (tests and a fresh load start from 0).
double touch_counter();
void reset_touch_counter();

}  // namespace kelvane::plugin::rivulo
