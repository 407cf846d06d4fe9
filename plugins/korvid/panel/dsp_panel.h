#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kelvane/plugin_api.h"
#include "korvid/chain/effect_records.h"
#include "korvid/panel/param_binding.h"
#include "plugin_support/host_api.h"

namespace kelvane::plugin::korvid {

// One docked "Korvid" panel over the host's playback effect chain: the chain
// as a list, an add menu from the catalogue, Remove, Bypass, move up and
// down, sliders for the selected effect's parameters with Reset, and a level
// meter. It keeps its own copy of catalogue and chain, re-read only after one
// of its own actions, so another panel's changes show after this panel's next
// action.
class DspPanel {
public:
    // Builds the host panel; failed() tells whether the host refused it.
    explicit DspPanel(HostApi host);
    // Destroys the host panel first: its widgets hold this object as user pointer.
    ~DspPanel();
    DspPanel(const DspPanel&) = delete;
    DspPanel& operator=(const DspPanel&) = delete;

    // Per frame: the meter, then whatever the panel's own actions made stale.
    void update();

    int32_t panel_id() const { return panel_id_; }
    bool failed() const { return failed_; }
    int32_t selected() const { return selected_; }
    const std::vector<EffectType>& effect_types() const { return effect_types_; }
    const std::vector<ChainEffect>& chain() const { return chain_; }

    void reload_effect_types();
    void reload_chain();
    void rebuild_add_menu();
    void rebuild_chain_list();
    void rebuild_params();

    // Widget callbacks; the user pointer is the panel (the binding for sliders).
    static void on_add_selected(int32_t index, int32_t unused, void* user);
    static void on_chain_selected(int32_t index, int32_t unused, void* user);
    static void on_remove(void* user);
    static void on_bypass(void* user);
    static void on_move_up(void* user);
    static void on_move_down(void* user);
    static void on_reset(void* user);
    static void on_param_changed(float value, void* user);

private:
    void build_ui();
    WidgetHandle build_header();
    WidgetHandle build_chain_column();
    WidgetHandle build_param_column();
    WidgetHandle build_footer();
    WidgetHandle button(const char* text, ClickCallback callback);
    void add_param_row(const std::string& label, float min, float max, float value, float step, ParamBinding& binding);
    void show_hint(const char* text);
    // The selected effect when the selection is valid, else null.
    const ChainEffect* selected_effect() const;
    const EffectType* type_of(const ChainEffect& effect) const;

    void add_selected(int32_t index);
    void remove();
    void bypass();
    void move_up();
    void move_down();
    void reset();

    HostApi host_;
    int32_t panel_id_ = -1;
    bool failed_ = false;
    std::vector<EffectType> effect_types_;
    std::vector<ChainEffect> chain_;
    bool chain_dirty_ = true;
    bool types_dirty_ = true;
    int32_t selected_ = -1;
    float level_l_ = 0.0f;
    float level_r_ = 0.0f;
    float meter_aux_[2] = {0.0f, 0.0f};
    WidgetHandle chain_list_ = 0;
    WidgetHandle params_box_ = 0;
    WidgetHandle add_menu_ = 0;
    WidgetHandle meter_label_ = 0;
    WidgetHandle hint_label_ = 0;
    std::vector<std::unique_ptr<ParamBinding>> bindings_;
    std::vector<std::string> add_menu_texts_;
    std::vector<const char*> add_menu_items_;
};

}  // namespace kelvane::plugin::korvid
