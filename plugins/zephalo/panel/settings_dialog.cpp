#include "zephalo/panel/settings_dialog.h"

#include <algorithm>
#include <string>

#include "plugin_support/panel/widget_styles.h"

namespace kelvane::plugin::zephalo {
namespace {

constexpr const char* kDialogTitle = "Zephalo Settings";
constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 300;
constexpr int32_t kNoFlags = 0;
constexpr float kColumnSpacing = 12.0f;
constexpr float kDialogRowSpacing = 8.0f;
constexpr int32_t kHorizontal = 0;

// The host keeps the item texts it is given: these live as long as the library.
const std::string kBarItems[] = {"4", "8", "16", "32", "64", "128", "256", "512"};

}  // namespace

SettingsDialog::SettingsDialog(const Logger& log, const SettingsView& view, const VisualizerPanelActions& actions)
    : log_(log),
      actions_(actions),
      id_(std::max(-1, log.host().create_dialog(kDialogTitle, kWidth, kHeight, kNoFlags))),
      writer_(log.host()),
      callbacks_(log.host(), log) {
    if (!created()) {
        log_.error("Failed to create settings dialog");
        return;
    }
    fill(view);
}

SettingsDialog::~SettingsDialog() {
    // The host lets go of the dialog's widgets before their callbacks go.
    if (created()) log_.host().destroy_dialog(id_);
}

bool SettingsDialog::still_open() const {
    return created() && log_.host().is_dialog_open(id_).value_or(1) != 0;
}

void SettingsDialog::fill(const SettingsView& view) {
    const HostApi& host = log_.host();
    host.clear_dialog(id_);
    const WidgetHandle column = host.create_column(kColumnSpacing);
    for (const SliderRowView& row : view.sliders) add_slider_row(column, row);
    host.add_child(column, host.create_separator(kHorizontal));
    add_bars_row(column, view.bar_item);
    host.set_dialog_root(id_, column);
    host.show_dialog(id_);
}

// A row: the name, a spacer, the slider and its value.
void SettingsDialog::add_slider_row(WidgetHandle column, const SliderRowView& row) {
    const HostApi& host = log_.host();
    const WidgetHandle widget_row = host.create_row(kDialogRowSpacing);
    host.add_child(widget_row, host.create_label(row.label, styles::kLabelPlain));
    host.add_child(widget_row, host.create_spacer());

    SliderBinding binding{row.slider};
    binding.value_label = host.create_label(row.value_text.c_str(), styles::kLabelMuted);
    writer_.shows_text(binding.value_label, row.value_text);
    binding.widget = host.create_slider(row.min, row.max, row.value, row.step);
    writer_.shows_value(binding.widget, row.value);
    callbacks_.on_value(binding.widget, [this, binding](float value) { slider_moved(binding, value); });
    host.add_child(widget_row, binding.widget);
    host.add_child(widget_row, binding.value_label);
    host.add_child(column, widget_row);
    sliders_.push_back(binding);
}

void SettingsDialog::add_bars_row(WidgetHandle column, int32_t bar_item) {
    const HostApi& host = log_.host();
    const WidgetHandle row = host.create_row(kDialogRowSpacing);
    host.add_child(row, host.create_label("Bars", styles::kLabelPlain));
    host.add_child(row, host.create_spacer());
    const WidgetHandle dropdown = host.create_dropdown();
    writer_.items(dropdown, kBarItems);
    writer_.selected_index(dropdown, bar_item);
    callbacks_.on_select(dropdown, [this, dropdown](int32_t item) {
        writer_.shows_selected_index(dropdown, item);
        if (const std::optional<int32_t> bars = bars_of_item(item)) actions_.bars_chosen(*bars);
    });
    host.add_child(row, dropdown);
    host.add_child(column, row);
}

void SettingsDialog::slider_moved(const SliderBinding& binding, float value) {
    writer_.shows_value(binding.widget, value);
    actions_.slider_moved(binding.slider, value);
    writer_.text(binding.value_label, slider_value_text(value));
}

}  // namespace kelvane::plugin::zephalo
