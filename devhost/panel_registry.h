#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "devhost/widget_tree.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class Plugin;

struct Panel {
    int32_t id = -1;
    Plugin* owner = nullptr;
    std::string placement;
    float size_fraction = 0;
    std::string title;
    int32_t pane = 0;
    WidgetHandle root = 0;
    bool open = true;  // false once the user closed it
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

struct Dialog {
    int32_t id = -1;
    Plugin* owner = nullptr;
    std::string title;
    int32_t width = 0, height = 0, flags = 0;
    WidgetHandle root = 0;
    bool open = true;    // false once the user closed it
    bool shown = false;  // show_dialog was called since the last clear
    int show_count = 0;
};

// Panels and dialogs by id. A destroyed id is remembered so a later call on it
// can be told apart from a made-up id. Ids count from 0: 0 is a valid id.
class PanelRegistry {
public:
    Panel& add_panel(Plugin* owner);
    Panel* panel(int32_t id);
    const Panel* panel(int32_t id) const;
    bool panel_destroyed(int32_t id) const { return destroyed_panels_.count(id) != 0; }
    void erase_panel(int32_t id);
    std::vector<Panel*> panels();  // by id
    std::vector<const Panel*> panels() const;

    Dialog& add_dialog(Plugin* owner);
    Dialog* dialog(int32_t id);
    const Dialog* dialog(int32_t id) const;
    bool dialog_destroyed(int32_t id) const { return destroyed_dialogs_.count(id) != 0; }
    void erase_dialog(int32_t id);
    std::vector<Dialog*> dialogs();
    std::vector<const Dialog*> dialogs() const;

    // The open panel or shown dialog whose root is `root`, if any.
    const Panel* panel_showing(WidgetHandle root) const;
    const Dialog* dialog_showing(WidgetHandle root) const;
    // The panel or dialog (open or not) whose root is `root`.
    const Panel* panel_with_root(WidgetHandle root) const;
    const Dialog* dialog_with_root(WidgetHandle root) const;

    int32_t focused_panel = -1;

private:
    std::map<int32_t, std::unique_ptr<Panel>> panels_;
    std::map<int32_t, std::unique_ptr<Dialog>> dialogs_;
    std::set<int32_t> destroyed_panels_, destroyed_dialogs_;
    int32_t next_panel_ = 0, next_dialog_ = 0, next_pane_ = 1;
};

}  // namespace kelvane::devhost
