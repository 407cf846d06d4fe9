#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class PanelRegistry;
class PluginCalls;
class WidgetTree;
struct Dialog;
struct Panel;

// What the user sees of the panels and dialogs the plug-ins made: which
// widgets are on screen, which panel or dialog holds a widget, the keyboard
// focus moving between panels (their focus handlers called), a panel or
// dialog closed as the user closes it, and a docked panel's size in the
// window. The open flags and the focus it changes are kept by the panel
// registry; this is the user's side of them.
class Screen {
public:
    // `window`: the terminal window's width and height, which docked panels share.
    Screen(std::array<int, 2> window, PanelRegistry& panels, const WidgetTree& widgets, PluginCalls& calls)
        : window_(window), panels_(panels), widgets_(widgets), calls_(calls) {}

    // What is on screen is read from these.
    const WidgetTree& widgets() const { return widgets_; }
    const PanelRegistry& panels() const { return panels_; }

    // The open panel or shown dialog whose tree holds the widget, with nothing
    // hidden on the way up: only such widgets can be seen and used.
    bool widget_shown(WidgetHandle handle) const;
    const Panel* panel_of(WidgetHandle handle) const;  // open or closed
    const Dialog* dialog_of(WidgetHandle handle) const;
    // Moves keyboard focus between panels, calling the focus handlers (-1: none).
    void set_focused_panel(int32_t panel);
    // Closes a panel or dialog on the user's behalf; its callbacks never fire again.
    bool close_panel(int32_t panel);
    bool close_dialog(int32_t dialog);
    std::array<int, 2> panel_size_for(std::string_view placement, float fraction) const;

private:
    std::array<int, 2> window_;
    PanelRegistry& panels_;
    const WidgetTree& widgets_;
    PluginCalls& calls_;
};

}  // namespace kelvane::devhost
