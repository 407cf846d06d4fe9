// Refilling the panel's widgets from its records, through the panel kit.
#include "korvid/panel/dsp_panel.h"
#include "korvid/panel/panel_text.h"
#include "plugin_support/panel/widget_styles.h"

namespace kelvane::plugin::korvid {
// Writes the catalogue's menu items and selects item 0, the header line ("Add effect…" or the
// nothing-offered text), so the menu never rests on an effect type.
void DspPanel::rebuild_add_menu() {
    panel_.writer().items(add_menu_, add_menu_items(effect_types_));
    panel_.writer().selected_index(add_menu_, 0);
}

void DspPanel::rebuild_chain_list() {
    // Nothing to refill until the list widget exists.
    if (chain_list_ == kNoWidget) return;
    panel_.writer().list_rows(chain_list_, chain_rows(chain_));
    // A negative selection writes no list selection; reload_chain pulls a selection past the end
    // back to the last row, or to -1 on an empty chain.
    if (selected_ >= 0) panel_.writer().list_selection(chain_list_, selected_);
}

void DspPanel::rebuild_params() {
    if (params_box_ == kNoWidget) return;
    PanelUpdate batch = panel_.update();
    // The sliders go before their callbacks: a slider must never outlive its closure.
    panel_.host().clear_children(params_box_);
    param_callbacks_.clear();
    param_writer_.forget_all();

    // The view is either a hint with no rows or rows with no hint, so exactly one of the two
    // shows.
    const ParamsView view = params_view(chain_, selected_, effect_types_);
    if (view.hint) panel_.writer().text(hint_label_, *view.hint);
    // The label is hidden rather than emptied when there is no hint, so its old text stays but is
    // not seen.
    panel_.writer().visible(hint_label_, view.hint.has_value());
    for (const ParamRowView& row : view.rows) add_param_row(row);
}

void DspPanel::add_param_row(const ParamRowView& row) {
    const HostApi& host = panel_.host();
    // Each parameter is a column: a label row (name, spacer, value) above either a slider or the
    // range-unknown notice.
    const WidgetHandle column = host.create_column(2.0f);
    const WidgetHandle label_row = host.create_row(4.0f);
    host.add_child(label_row, host.create_label(row.label.c_str(), styles::kLabelPlain));
    host.add_child(label_row, host.create_spacer());
    const std::string value_text = param_value_text(row.value);
    const WidgetHandle value_label = host.create_label(value_text.c_str(), styles::kLabelMuted);
    // The value label is registered with param_writer_ along with its text; forget_all in
    // rebuild_params drops these registrations at the next rebuild.
    param_writer_.shows_text(value_label, value_text);
    host.add_child(label_row, value_label);
    host.add_child(column, label_row);
    // Without a catalogue range no slider is made, so this row registers no callback.
    if (!row.range_known) {
        host.add_child(column, host.create_label(kRangeUnknown, styles::kLabelMuted));
        host.add_child(params_box_, column);
        return;
    }
    const WidgetHandle slider = host.create_slider(row.min, row.max, row.value, row.step);
    // The closure copies the row and the label handle, and lives in param_callbacks_ until the
    // next rebuild clears it after the sliders.
    param_callbacks_.on_value(slider, [this, row, value_label](float value) { set_param(row, value_label, value); });
    host.add_child(column, slider);
    host.add_child(params_box_, column);
}

}  // namespace kelvane::plugin::korvid
