#pragma once
#include <cstdint>
#include <vector>

#include "kelvane/plugin_api.h"
#include "plugin_support/logger.h"
#include "plugin_support/panel/host_dialog.h"
#include "zephalo/panel/panel_actions.h"
#include "zephalo/panel/panel_view.h"

namespace kelvane::plugin::zephalo {

// One slider of the dialog with the label that shows its value.
struct SliderBinding {
    SettingsSlider slider;
    WidgetHandle widget = kNoWidget;
    WidgetHandle value_label = kNoWidget;
};

// The settings dialog: four slider rows and the Bars dropdown, filled once
// from the settings of the moment it opened. Destroying it destroys the host
// dialog first, then drops its callbacks.
class SettingsDialog {
public:
    // Creates and fills the dialog; created() is false (and the refusal
    // logged) when the host refused it. `actions` must outlive the dialog.
    SettingsDialog(const Logger& log, const SettingsView& view, const VisualizerPanelActions& actions);
    SettingsDialog(const SettingsDialog&) = delete;
    SettingsDialog& operator=(const SettingsDialog&) = delete;

    [[nodiscard]] bool created() const { return dialog_.created(); }
    int32_t id() const { return dialog_.id(); }
    // True until the host reports it closed: a dialog on a host that cannot
    // tell stays open, and Settings opens no second one (the kit's rule).
    [[nodiscard]] bool still_open() const { return dialog_.is_open(); }
    const std::vector<SliderBinding>& sliders() const { return sliders_; }

private:
    void fill(const SettingsView& view);
    void add_slider_row(WidgetHandle column, const SliderRowView& row);
    void add_bars_row(WidgetHandle column, int32_t bar_item);
    void slider_moved(const SliderBinding& binding, float value);

    Logger log_;
    const VisualizerPanelActions& actions_;
    HostDialog dialog_;
    std::vector<SliderBinding> sliders_;
};

}  // namespace kelvane::plugin::zephalo
