/*
 * Builds the settings dialog inside a host dialog: a column of the view's slider rows, then a
 * separator, then the Bars dropdown. Each widget's callback records on the dialog's writer what
 * the widget now shows and then forwards the user's change to the plug-in's actions. The dialog is
 * filled once, from the view given at construction. Its closures capture `this`, so the object
 * must stay where it was made while the host can still call them.
 */
#include "zephalo/panel/settings_dialog.h"

#include <string>

#include "plugin_support/panel/widget_styles.h"
#include "zephalo/panel/notice.h"

namespace kelvane::plugin::zephalo {
namespace {

constexpr const char* kDialogTitle = "Zephalo Settings";
constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 300;
constexpr float kColumnSpacing = 12.0f;
constexpr float kDialogRowSpacing = 8.0f;
constexpr int32_t kHorizontal = 0;

// The host keeps the item texts it is given: these live as long as the library.
const std::string kBarItems[] = {"4", "8", "16", "32", "64", "128", "256", "512"};

}  // namespace

SettingsDialog::SettingsDialog(const Logger& log, const SettingsView& view, const VisualizerPanelActions& actions)
    : log_(log), actions_(actions), dialog_(log, {kDialogTitle, kWidth, kHeight}) {
    // On refusal nothing is built and sliders_ stays empty. The person is told at error level,
    // because their click on Settings produced nothing.
    if (!created()) {
        log_.error("Failed to create settings dialog");
        plugin_notifier(log_.host())
            .tell("The settings dialog could not be opened: the host refused it. Click Settings to try again",
                  NoticeLevel::error);
        return;
    }
    fill(view);
}

void SettingsDialog::fill(const SettingsView& view) {
    const HostApi& host = log_.host();
    dialog_.clear();
    const WidgetHandle column = host.create_column(kColumnSpacing);
    for (const SliderRowView& row : view.sliders) add_slider_row(column, row);
    host.add_child(column, host.create_separator(kHorizontal));
    add_bars_row(column, view.bar_item);
    dialog_.set_root(column);
    dialog_.show();
}

// A row: the name, a spacer, the slider and its value.
void SettingsDialog::add_slider_row(WidgetHandle column, const SliderRowView& row) {
    const HostApi& host = log_.host();
    const WidgetHandle widget_row = host.create_row(kDialogRowSpacing);
    host.add_child(widget_row, host.create_label(row.label, styles::kLabelPlain));
    host.add_child(widget_row, host.create_spacer());

    // Both handles are set before the closure copies the binding, so each slider's callback
    // carries its own widget and label.
    SliderBinding binding{row.slider};
    binding.value_label = host.create_label(row.value_text.c_str(), styles::kLabelMuted);
    // The writer is told what the new label and slider already show, which matches what they were
    // created with.
    dialog_.writer().shows_text(binding.value_label, row.value_text);
    binding.widget = host.create_slider(row.min, row.max, row.value, row.step);
    dialog_.writer().shows_value(binding.widget, row.value);
    dialog_.callbacks().on_value(binding.widget, [this, binding](float value) { slider_moved(binding, value); });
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
    dialog_.writer().items(dropdown, kBarItems);
    dialog_.writer().selected_index(dropdown, bar_item);
    // An index outside the eight items is still recorded as shown but sends no count; item 5 sends
    // 128.
    dialog_.callbacks().on_select(dropdown, [this, dropdown](int32_t item) {
        dialog_.writer().shows_selected_index(dropdown, item);
        if (const std::optional<int32_t> bars = bars_of_item(item)) actions_.bars_chosen(*bars);
    });
    host.add_child(row, dropdown);
    host.add_child(column, row);
}

void SettingsDialog::slider_moved(const SliderBinding& binding, float value) {
    // Records the new value, forwards it, then relabels the slider: a value of 12.5 shows as
    // "12.5".
    dialog_.writer().shows_value(binding.widget, value);
    actions_.slider_moved(binding.slider, value);
    dialog_.writer().text(binding.value_label, slider_value_text(value));
}

}  // namespace kelvane::plugin::zephalo
