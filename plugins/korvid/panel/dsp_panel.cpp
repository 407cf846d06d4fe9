/*
 * Builds the Korvid panel's widgets once and refreshes them every frame. The constructor asks the
 * host for the panel, and only if it was created does build_ui assemble the header with the add
 * menu, a split body with the chain list and the parameter column, and a footer with the meter.
 * The registered callbacks capture this, which is why DspPanel cannot be copied or moved. update
 * reads the meter each frame and reloads the catalogue or chain only while their dirty flags are
 * set; both flags start true, so the first update loads both.
 */
#include "korvid/panel/dsp_panel.h"

#include <utility>

#include "korvid/panel/panel_text.h"
#include "plugin_support/panel/key_map.h"
#include "plugin_support/panel/widget_styles.h"

namespace kelvane::plugin::korvid {
namespace {

constexpr PanelPlacement kPlacement = {"right", 0.4f, "Korvid"};
// Shown until the first meter reading moves far enough to replace it.
constexpr const char* kMeterIdle = "L:--.-- R:--.-- dB";

// The keys the footer names; Tab moves the focus in the host itself.
enum class PanelKey { bypass, remove };

}  // namespace

// Members are built in declaration order, so the parameter callback table and writer exist before
// panel_. meter_text_ starts as the same idle text the meter label is created with.
DspPanel::DspPanel(const Logger& log, Notifier notices)
    : log_(log),
      notices_(std::move(notices)),
      param_callbacks_(log.host(), log),
      param_writer_(log.host()),
      panel_(log, kPlacement),
      meter_text_(kMeterIdle) {
    // A null host, or one without widget panels, gives no panel.
    if (panel_.created()) build_ui();
}

void DspPanel::build_ui() {
    const HostApi& host = panel_.host();
    PanelUpdate batch = panel_.update();
    const WidgetHandle header = build_header();
    const WidgetHandle chain_column = build_chain_column();
    const WidgetHandle param_column = build_param_column();
    const WidgetHandle body = host.create_split(chain_column, param_column, 120.0f, 200.0f, 350.0f);
    const WidgetHandle footer = build_footer();
    panel_.set_root(host.create_header_footer_layout(header, 40.0f, body, footer, 28.0f));
    // The footer promises these keys: a key that did nothing would read as a broken panel.
    const KeyMap<PanelKey> keys = {{{keys::kSpace}, PanelKey::bypass}, {{keys::kDelete}, PanelKey::remove}};
    // Only Space and Delete are mapped, so any key that reaches the lambda and is not bypass is
    // remove.
    panel_.callbacks().on_key(panel_.id(), key_handler(keys, [this](PanelKey key) {
                                  if (key == PanelKey::bypass) bypass();
                                  else remove();
                              }));
}

WidgetHandle DspPanel::build_header() {
    const HostApi& host = panel_.host();
    const WidgetHandle row = host.create_row(8.0f);
    host.add_child(row, host.create_label("Korvid", styles::kLabelTitle));
    host.add_child(row, host.create_spacer());
    // Stored before the select callback is registered, since that callback reads add_menu_.
    add_menu_ = host.create_dropdown();
    panel_.callbacks().on_select(add_menu_, [this](int32_t index) {
        // Records the index the dropdown now shows; add_selected writes 0 back after handling a
        // pick that names a catalogue entry.
        panel_.writer().shows_selected_index(add_menu_, index);
        add_selected(index);
    });
    host.add_child(row, add_menu_);
    return row;
}

WidgetHandle DspPanel::button(const char* text, std::function<void()> action) {
    const WidgetHandle b = panel_.host().create_button(text, styles::kButtonSmall);
    panel_.callbacks().on_click(b, std::move(action));
    return b;
}

WidgetHandle DspPanel::build_chain_column() {
    const HostApi& host = panel_.host();
    const WidgetHandle column = host.create_column(4.0f);
    host.add_child(column, host.create_label("CHAIN", styles::kLabelMuted));
    chain_list_ = host.create_list();
    // Selecting a row goes through select, which also rebuilds the parameter sliders for that
    // effect.
    panel_.callbacks().on_select(chain_list_, [this](int32_t index) { select(index); });
    host.add_child(column, chain_list_);
    host.add_child(column, host.create_separator(0));
    const WidgetHandle buttons = host.create_row(4.0f);
    host.add_child(buttons, button("Remove", [this] { remove(); }));
    host.add_child(buttons, button("Bypass", [this] { bypass(); }));
    host.add_child(buttons, button("\u2191", [this] { move_up(); }));
    host.add_child(buttons, button("\u2193", [this] { move_down(); }));
    host.add_child(column, buttons);
    return column;
}

WidgetHandle DspPanel::build_param_column() {
    const HostApi& host = panel_.host();
    const WidgetHandle column = host.create_column(4.0f);
    const WidgetHandle title_row = host.create_row(8.0f);
    host.add_child(title_row, host.create_label("PARAMETERS", styles::kLabelMuted));
    host.add_child(title_row, host.create_spacer());
    host.add_child(title_row, button("Reset", [this] { reset(); }));
    host.add_child(column, title_row);
    hint_label_ = host.create_label(kSelectHint, styles::kLabelMuted);
    // Tells the writer the label already shows this text, so a later write of the same text
    // changes no widget.
    panel_.writer().shows_text(hint_label_, kSelectHint);
    host.add_child(column, hint_label_);
    const WidgetHandle scroll = host.create_scroll_view();
    params_box_ = host.create_column(8.0f);
    host.add_child(scroll, params_box_);
    host.add_child(column, scroll);
    return column;
}

WidgetHandle DspPanel::build_footer() {
    const HostApi& host = panel_.host();
    const WidgetHandle row = host.create_row(8.0f);
    meter_label_ = host.create_label(kMeterIdle, styles::kLabelMuted);
    panel_.writer().shows_text(meter_label_, kMeterIdle);
    host.add_child(row, meter_label_);
    host.add_child(row, host.create_spacer());
    // Only a hint: the panel registers no keys of its own.
    host.add_child(row, host.create_label("Tab:focus  Space:bypass  Del:remove", styles::kLabelMuted));
    return row;
}

void DspPanel::update() {
    // A failed panel never had a host panel (and a null host never gives one).
    if (failed()) return;
    update_meter();
    // The catalogue is reloaded before the chain, so a chain rebuild in the same frame already
    // sees the new catalogue.
    if (types_dirty_) {
        reload_effect_types();
        rebuild_add_menu();
    }
    if (chain_dirty_) {
        reload_chain();
        rebuild_chain_list();
        rebuild_params();
    }
}

void DspPanel::update_meter() {
    // The previous levels are kept so the new reading can be compared against them.
    const float previous_l = level_l_;
    const float previous_r = level_r_;
    // A host without a meter leaves the levels, and so the label, as they were.
    panel_.host().dsp_get_meter("playback", &level_l_, &level_r_, &meter_aux_[0], &meter_aux_[1]);
    // Smaller moves keep the text, so an idle bus writes no widget.
    if (meter_moved(previous_l, level_l_) || meter_moved(previous_r, level_r_)) {
        meter_text_ = meter_text(level_l_, level_r_);
    }
    // Called every frame, but the writer changes the widget only when meter_text_ differs from
    // what the label already shows.
    panel_.writer().text(meter_label_, meter_text_);
}

}  // namespace kelvane::plugin::korvid
