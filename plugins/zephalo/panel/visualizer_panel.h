#pragma once
#include <cstdint>
#include <memory>

#include "kelvane/plugin_api.h"
#include "plugin_support/logger.h"
#include "plugin_support/panel/host_panel.h"
#include "zephalo/panel/panel_actions.h"
#include "zephalo/panel/panel_view.h"
#include "zephalo/panel/settings_dialog.h"

namespace kelvane::plugin::zephalo {

// The docked panel: a header with quick controls (draw mode, colour mode,
// peaks, Settings), the spectrum canvas and a footer with two status labels,
// plus the settings dialog it opens. It renders PanelViews and hands what the
// user does to its actions. The plug-in keeps the panel it made even after
// the user closed it on the host.
class VisualizerPanel {
public:
    // Creates the host panel and builds it; created() is false (and the
    // refusal logged) when the host refused it.
    VisualizerPanel(const Logger& log, const PanelView& view, VisualizerPanelActions actions);
    ~VisualizerPanel();
    VisualizerPanel(const VisualizerPanel&) = delete;
    VisualizerPanel& operator=(const VisualizerPanel&) = delete;

    [[nodiscard]] bool created() const { return panel_.created(); }
    int32_t panel_id() const { return panel_.id(); }

    // Every frame while the plug-in is visible: a dialog the user closed is
    // destroyed, and the header and footer show `view` (only what changed
    // reaches the host).
    void sync(const PanelView& view);
    // Opens the settings dialog unless it is open already.
    void open_settings();
    const SettingsDialog* dialog() const { return dialog_.get(); }

private:
    void build(const PanelView& view);
    WidgetHandle build_header(const PanelView& view);
    WidgetHandle build_canvas();
    WidgetHandle build_footer(const PanelView& view);

    // Declared first: the closures of the panel and the dialog call them, and
    // the panel goes before its dialog, as the host had them made.
    VisualizerPanelActions actions_;
    std::unique_ptr<SettingsDialog> dialog_;
    HostPanel panel_;
    WidgetHandle draw_mode_dropdown_ = kNoWidget;
    WidgetHandle color_mode_dropdown_ = kNoWidget;
    WidgetHandle peaks_checkbox_ = kNoWidget;
    WidgetHandle bars_label_ = kNoWidget;
    WidgetHandle peaks_label_ = kNoWidget;
};

}  // namespace kelvane::plugin::zephalo
