#pragma once
#include <cstdint>
#include <functional>

#include "zephalo/config/visualizer_config.h"
#include "zephalo/panel/panel_view.h"

namespace kelvane::plugin::zephalo {

// What the panel and its dialog hand on, filled in by the plug-in object:
// the user's choices, already read as modes and counts, the canvas's draws
// and the host's notice of a lost GL context.
struct VisualizerPanelActions {
    std::function<void(DrawMode mode)> draw_mode_chosen;
    std::function<void(ColorMode mode)> color_mode_chosen;
    std::function<void(bool shown)> peaks_toggled;
    std::function<void(SettingsSlider slider, float value)> slider_moved;
    std::function<void(int32_t bars)> bars_chosen;
    // The settings as they are now, for a dialog about to open.
    std::function<SettingsView()> settings;
    std::function<void(int32_t width, int32_t height)> draw;
    std::function<void()> context_lost;
};

}  // namespace kelvane::plugin::zephalo
