#pragma once
// A docked host panel with the kit around it: its update bracket, a widget
// writer and a callback table. Destroying it destroys the host panel first
// (unless the host closed it) and only then drops the callbacks, so no host
// callback can reach a panel that is gone.
//
//   HostPanel panel(log, {"tab", 0.5f, "Tallyo"});
//   if (!panel.created()) ...                       // the host refused it
//   {
//       PanelUpdate batch = panel.update();
//       ... build, panel.callbacks().on_click(...), panel.set_root(root) ...
//   }
//   panel.writer().text(status, view.status);       // per frame, only changes

#include <cstdint>

#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"
#include "plugin_support/panel/callback_table.h"
#include "plugin_support/panel/update_bracket.h"
#include "plugin_support/panel/widget_writer.h"

namespace kelvane {

struct PanelPlacement {
    const char* placement;  // "tab", "right", ...
    float size_fraction;
    const char* title;
};

class HostPanel {
public:
    // Creates the host panel; a host without panels, or one refusing, gives none.
    HostPanel(const Logger& log, const PanelPlacement& where);
    ~HostPanel();
    HostPanel(const HostPanel&) = delete;
    HostPanel& operator=(const HostPanel&) = delete;

    bool created() const { return id_ >= 0; }
    int32_t id() const { return id_; }  // -1 when not created

    // False once the host reports the panel closed (a host that cannot tell keeps it open).
    bool open_on_host() const;
    // The host closed the panel: it is not destroyed again.
    void closed_by_host() { closed_ = true; }

    [[nodiscard]] PanelUpdate update() { return bracket_.open(); }
    bool set_root(WidgetHandle root) const { return created() && host().set_panel_root(id_, root); }

    const HostApi& host() const { return log_.host(); }
    const Logger& log() const { return log_; }
    WidgetWriter& writer() { return writer_; }
    CallbackTable& callbacks() { return callbacks_; }

private:
    Logger log_;
    int32_t id_;
    bool closed_ = false;
    UpdateBracket bracket_;
    WidgetWriter writer_;
    CallbackTable callbacks_;
};

}  // namespace kelvane
