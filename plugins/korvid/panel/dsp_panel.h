#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kelvane/plugin_api.h"
#include "korvid/chain/effect_records.h"
#include "korvid/panel/dsp_panel_view.h"
#include "plugin_support/logger.h"
#include "plugin_support/notifier.h"
#include "plugin_support/panel/host_panel.h"

namespace kelvane::plugin::korvid {

// The longest catalogue or chain text the panel reads (far beyond any chain a
// host keeps); a longer reported length is refused and logged.
inline constexpr int32_t kMaxHostTextBytes = 16 * 1024 * 1024;

// One docked "Korvid" panel over the host's playback effect chain: the chain
// as a list, an add menu from the catalogue, Remove, Bypass, move up and
// down, sliders for the selected effect's parameters with Reset, and a level
// meter. It keeps its own copy of catalogue and chain, re-read only after one
// of its own actions, so another panel's changes show after this panel's next
// action. What it shows comes from dsp_panel_view.h, written through the
// panel kit.
class DspPanel {
public:
    // Builds the host panel; failed() tells whether the host refused it. An
    // action that cannot be done says why through `notices`.
    DspPanel(const Logger& log, Notifier notices);
    DspPanel(const DspPanel&) = delete;
    DspPanel& operator=(const DspPanel&) = delete;

    // Per frame: the meter, then whatever the panel's own actions made stale.
    void update();

    int32_t panel_id() const { return panel_.id(); }
    bool failed() const { return !panel_.created(); }
    int32_t selected() const { return selected_; }
    const std::vector<EffectType>& effect_types() const { return effect_types_; }
    const std::vector<ChainEffect>& chain() const { return chain_; }

    void reload_effect_types();
    void reload_chain();
    void rebuild_add_menu();
    void rebuild_chain_list();
    void rebuild_params();

private:
    void build_ui();
    WidgetHandle build_header();
    WidgetHandle build_chain_column();
    WidgetHandle build_param_column();
    WidgetHandle build_footer();
    WidgetHandle button(const char* text, std::function<void()> action);
    void add_param_row(const ParamRowView& row);
    void update_meter();

    void select(int32_t index);
    void add_selected(int32_t index);
    void remove();
    void bypass();
    void move_up();
    void move_down();
    void reset();
    void set_param(const ParamRowView& row, WidgetHandle value_label, float value);
    // The selected effect, or null after telling the person that `action`
    // needs one (on an empty chain: that there is none, and how to add one).
    const ChainEffect* selected_effect(const char* action) const;

    Logger log_;
    Notifier notices_;
    // The parameter rows' callbacks and their value labels' writer, renewed
    // with every parameter rebuild; declared before the panel so they go
    // after the host panel does.
    CallbackTable param_callbacks_;
    WidgetWriter param_writer_;
    HostPanel panel_;
    std::vector<EffectType> effect_types_;
    std::vector<ChainEffect> chain_;
    bool chain_dirty_ = true;
    bool types_dirty_ = true;
    int32_t selected_ = -1;
    float level_l_ = 0.0f;
    float level_r_ = 0.0f;
    float meter_aux_[2] = {0.0f, 0.0f};
    std::string meter_text_;
    WidgetHandle chain_list_ = kNoWidget;
    WidgetHandle params_box_ = kNoWidget;
    WidgetHandle add_menu_ = kNoWidget;
    WidgetHandle meter_label_ = kNoWidget;
    WidgetHandle hint_label_ = kNoWidget;
};

}  // namespace kelvane::plugin::korvid
