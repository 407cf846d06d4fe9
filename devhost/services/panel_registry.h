#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "devhost/services/service.h"
#include "devhost/services/surface.h"
#include "devhost/services/widget_tree.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class ServiceContext;
class Plugin;

struct Panel : Surface {
    std::string placement;
    float size_fraction = 0;
    int32_t pane = 0;
    bool in_update = false;
    int update_batches = 0;  // completed begin/end pairs
    int redraw_requests = 0;
    WidgetHandle focused_widget = 0;
    int width = 0, height = 0;  // pixels, from the placement and the window size
    Registered<PanelKeyCallback> key_handler;
    Registered<PanelFocusCallback> focus_handler;
    Registered<PanelContextResetCallback> reset_handler;
    Registered<DropCallback> drop_handler;
};

struct Dialog : Surface {
    int32_t width = 0, height = 0, flags = 0;
    bool shown = false;  // show_dialog was called since the last clear
    int show_count = 0;

    bool on_screen() const { return open && shown; }
};

// Docked panels and dialogs by id, and which panel has the keyboard focus.
// A destroyed id is remembered so a later call on it can be told apart from a
// made-up id. Ids count from 0: 0 is a valid id.
class PanelRegistry : public Service {
public:
    Panel& add_panel(Plugin* owner);
    int32_t next_pane() { return next_pane_++; }  // panes are numbered from 1
    Panel* panel(int32_t id) { return panels_.find(id); }
    const Panel* panel(int32_t id) const { return panels_.find(id); }
    bool panel_destroyed(int32_t id) const { return panels_.was_removed(id); }
    void erase_panel(int32_t id);
    std::vector<Panel*> panels() { return panels_.records(); }  // by id
    std::vector<const Panel*> panels() const { return panels_.records(); }

    Dialog& add_dialog(Plugin* owner) { return dialogs_.add(owner); }
    Dialog* dialog(int32_t id) { return dialogs_.find(id); }
    const Dialog* dialog(int32_t id) const { return dialogs_.find(id); }
    bool dialog_destroyed(int32_t id) const { return dialogs_.was_removed(id); }
    void erase_dialog(int32_t id) { dialogs_.remove(id); }
    std::vector<Dialog*> dialogs() { return dialogs_.records(); }
    std::vector<const Dialog*> dialogs() const { return dialogs_.records(); }

    SurfaceTable<Panel>& panel_table() { return panels_; }
    SurfaceTable<Dialog>& dialog_table() { return dialogs_; }

    // The open panel or shown dialog whose root is `root`, if any.
    const Panel* panel_showing(WidgetHandle root) const { return panels_.showing(root); }
    const Dialog* dialog_showing(WidgetHandle root) const { return dialogs_.showing(root); }
    // The panel or dialog (open or not) whose root is `root`.
    const Panel* panel_with_root(WidgetHandle root) const { return panels_.with_root(root); }
    const Dialog* dialog_with_root(WidgetHandle root) const { return dialogs_.with_root(root); }

    int32_t focused_panel = -1;
    // The terminal pane with the keyboard focus while no panel has it; 0 for none.
    int32_t focused_terminal_pane = 0;

    // ---- Service ----
    const char* name() const override { return "panels"; }
    void start(ServiceContext& context) override { context_ = &context; }
    void forget(Plugin& plugin) override;
    size_t count_owned_by(const Plugin* owner) const override;
    // Calls the context-reset handler of every open panel.
    void context_reset() override;
    std::vector<std::string> dump() const override;

private:
    ServiceContext* context_ = nullptr;
    SurfaceTable<Panel> panels_;
    SurfaceTable<Dialog> dialogs_;
    int32_t next_pane_ = 1;
};

}  // namespace kelvane::devhost
