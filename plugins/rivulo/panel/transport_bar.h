#pragma once
// The panel's footer: the title, subtitle and status of what plays, the
// transport buttons, the time, the seek bar and the volume. Its keys are the
// transport's (Space, N, P, S, R, Q, M, V) and the arrows' volume and seeking.
#include <cstdint>
#include <optional>

#include "plugin_support/logger.h"
#include "plugin_support/panel/callback_table.h"
#include "plugin_support/panel/key_map.h"
#include "rivulo/panel/panel_keys.h"
#include "rivulo/panel/panel_playback.h"
#include "rivulo/panel/panel_shared.h"

namespace kelvane::plugin::rivulo {

class TransportBar {
public:
    // The arrows' volume step.
    static constexpr float kVolumeStep = 0.05f;

    TransportBar(const Logger& log, PanelShared& shared, PanelPlayback& playback);
    TransportBar(const TransportBar&) = delete;
    TransportBar& operator=(const TransportBar&) = delete;

    // The footer column, with its widgets' callbacks.
    WidgetHandle build();
    void show(const PlayerView& shown);

    // A transport key: true when `press` is one (it is then used).
    bool transport_key(const KeyPress& press);
    // An arrow: volume up or down, or seeking the backend's track.
    KeyOutcome volume_seek_key(const KeyPress& press);

    bool control_focused() const;
    WidgetHandle play_pause_button() const { return play_pause_; }

private:
    void build_title_row(WidgetHandle footer);
    WidgetHandle build_button(WidgetHandle row, const char* text, int32_t style, void (PanelPlayback::*action)());
    void build_sliders(WidgetHandle footer);

    PanelShared& shared_;
    PanelPlayback& playback_;
    CallbackTable callbacks_;
    WidgetHandle title_label_ = 0, subtitle_label_ = 0, status_label_ = 0, prev_ = 0, play_pause_ = 0, next_ = 0,
                 repeat_ = 0, shuffle_ = 0, time_label_ = 0, seek_slider_ = 0, volume_label_ = 0, volume_slider_ = 0;
};

}  // namespace kelvane::plugin::rivulo
