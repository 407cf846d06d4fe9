#pragma once
// korvid inside the devhost, with the stand-in's effect chain.
#include <gtest/gtest.h>

#include <string>

#include "devhost/host_fixture.h"
#include "devhost/services/effect_chain.h"

namespace kelvane::plugin::korvid::testing {

using devhost::EffectChain;
using devhost::Plugin;
using devhost::WidgetKind;

class KorvidTest : public devhost::testing::DevhostTest {
protected:
    KorvidTest() { options.gl = false; }  // korvid draws nothing itself

    EffectChain& chain() { return host().service<EffectChain>(); }
    Plugin& load_korvid(const devhost::PluginOptions& plugin_options = {});
    // Loads korvid (its first panel opens) and runs one frame.
    Plugin& open_korvid(const devhost::PluginOptions& plugin_options = {});

    // The one shown widget of that kind and text in `panel` (the first korvid panel by default).
    std::vector<WidgetHandle> all(WidgetKind kind, int32_t panel = -1);
    WidgetHandle widget(WidgetKind kind, const char* text = nullptr, int32_t panel = -1);
    WidgetHandle chain_list(int32_t panel = -1) { return widget(WidgetKind::list, nullptr, panel); }
    WidgetHandle add_menu(int32_t panel = -1) { return widget(WidgetKind::dropdown, nullptr, panel); }
    const devhost::Widget& w(WidgetHandle handle);
    int32_t first_panel();
    void frame() { host().frames().run(1.0 / 60); }

    // Empties the stand-in's chain and puts these types on "playback", in order.
    void set_chain(const std::vector<std::string>& type_ids);
    std::vector<uint32_t> playback_ids();

    // The user's actions on a korvid panel (the first by default).
    devhost::ActionResult click(const char* button, int32_t panel = -1);
    devhost::ActionResult select_effect(int32_t index, int32_t panel = -1);
    devhost::ActionResult add_effect(int32_t menu_index, int32_t panel = -1);

    // "id detail badge" per chain list row, with a '>' before the selected one.
    std::vector<std::string> list_rows(int32_t panel = -1);
    // "label value-text min..max step value" per parameter row with a slider,
    // "label value-text (why there is none)" per row without.
    std::vector<std::string> param_rows(int32_t panel = -1);
    std::string hint(int32_t panel = -1);
    std::string meter(int32_t panel = -1);
};

}  // namespace kelvane::plugin::korvid::testing
