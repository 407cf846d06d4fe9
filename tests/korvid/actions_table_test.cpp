// Everything a person can do with korvid, run in the stand-in terminal as a
// program on its stand-in effect chain (an equalizer, then a compressor, on
// the playback bus), and what the person then sees: the panel's tree, the
// notifications, and the host's chain as `dump` prints it.
#include <string>
#include <vector>

#include "tests/support/action_table.h"

namespace {

using kelvane::test_support::ActionRow;

ActionRow row(std::string name, const std::string& input, std::vector<std::string> out,
              std::vector<std::string> never = {}) {
    ActionRow r;
    r.name = std::move(name);
    // korvid draws nothing: the stand-in spares itself the GL driver.
    r.argv = {KELVANE_DEVHOST_EXE, "--gl-on-demand", "--plugin", KELVANE_PLUGIN_DIR "/korvid.so"};
    r.input = "frames 1\n" + input;
    r.out = std::move(out);
    r.never = std::move(never);
    return r;
}

std::string info(const std::string& text) {
    return "info \"Korvid\" \"" + text + "\"";
}

// Widgets of the first panel, as the host numbers them.
constexpr const char* kAddMenu = "#4";
constexpr const char* kChainList = "#7";
constexpr const char* kFirstSlider = "#33";  // the equalizer's "High"

std::string select_effect(int index) {
    return std::string("select ") + kChainList + " " + std::to_string(index) + "\nframes 1\n";
}

// Both effects of the stand-in chain removed, one after the other.
const std::string kRemoveBoth =
    select_effect(0) + "click Remove\nframes 1\n" + select_effect(0) + "click Remove\nframes 1\n";

// A button or key that needs a selected effect, pressed with none.
ActionRow without_selection(const std::string& action, const std::string& press, const std::string& how = "") {
    return row(
        action + how + " with no effect selected", press + "\nframes 1\nnotifications\ndump\n",
        {info(action + ": Select an effect in the chain first"), "0: effect 1 eq on", "1: effect 2 compressor on"});
}

// Widgets of a second panel opened after `effect-types none`, with the first panel untouched.
constexpr const char* kSecondChainList = "#34";

// A button or key that acts on an effect, pressed on a chain with none.
ActionRow on_empty_chain(const std::string& action, const std::string& press) {
    return row(action + " on an empty chain", kRemoveBoth + press + "\nframes 1\nnotifications\n",
               {info(action + ": The chain is empty: add an effect from the \\\"Add effect…\\\" menu")},
               {"Select an effect in the chain first"});
}

std::vector<ActionRow> rows() {
    return {
        row("start shows the chain panel", "tree\n",
            {"panel 0 \"Korvid\" placement=right",
             "dropdown #4 items=[\"Add effect…\",\"Equalizer\",\"Compressor\",\"Reverb\",\"Delay\",\"Limiter\"]",
             "row 0: \"1\" | \"Equalizer\" | badge \"ON\"", "row 1: \"2\" | \"Compressor\" | badge \"ON\"",
             "label #19 \"Select an effect to see parameters\"", "label #24 \"L:-6.0 R:-6.0 dB\"",
             "label #26 \"Tab:focus  Space:bypass  Del:remove\""}),

        // The chain list and the parameter sliders.
        row("select an effect shows its parameters", select_effect(0) + "tree\n",
            {"label #30 \"High\"", "label #36 \"Low\"", "label #42 \"Mid\"",
             "slider #33 value=0 range=-12..12 step=0.5", "[hidden:2]"}),
        row("move a parameter slider", select_effect(0) + "slide " + kFirstSlider + " 3\nframes 1\ntree\ndump\n",
            {"label #32 \"3.00\"", "0: effect 1 eq on high=3 low=0 mid=0"}),
        row("Reset puts the parameters back",
            select_effect(0) + "slide " + kFirstSlider + " 3\nframes 1\nclick Reset\nframes 1\ndump\n",
            {"0: effect 1 eq on high=0 low=0 mid=0"}),

        // The add menu.
        row("add an effect after the selected one",
            select_effect(0) + "select " + kAddMenu + " 3\nframes 1\ntree\ndump\n",
            {"row 1: \"3\" | \"Reverb\" | badge \"ON\"", "1: effect 3 reverb on", "selected=0 on: select"}),
        row("add an effect with none selected", std::string("select ") + kAddMenu + " 4\nframes 1\ndump\n",
            {"0: effect 3 delay on"}),

        // The buttons under the chain.
        row("Remove the selected effect", select_effect(0) + "click Remove\nframes 1\ntree\ndump\n",
            {"rows=1", "row 0: \"2\" | \"Compressor\"", "0: effect 2 compressor on"}, {"effect 1 eq"}),
        row("Bypass the selected effect", select_effect(1) + "click Bypass\nframes 1\ntree\ndump\n",
            {"row 1: \"2\" | \"Compressor\" | badge \"OFF\"", "1: effect 2 compressor off"}),
        row("move the selected effect up", select_effect(1) + "click ↑\nframes 1\ndump\n",
            {"0: effect 2 compressor on", "1: effect 1 eq on"}),
        row("move the selected effect down", select_effect(0) + "click ↓\nframes 1\ndump\n",
            {"0: effect 2 compressor on", "1: effect 1 eq on"}),
        row("move the first effect up", select_effect(0) + "click ↑\nframes 1\nnotifications\ndump\n",
            {info("Equalizer is already first in the chain"), "0: effect 1 eq on"}),
        row("move the last effect down", select_effect(1) + "click ↓\nframes 1\nnotifications\ndump\n",
            {info("Compressor is already last in the chain"), "1: effect 2 compressor on"}),
        without_selection("Remove", "click Remove"),
        without_selection("Bypass", "click Bypass"),
        without_selection("Move up", "click ↑"),
        without_selection("Move down", "click ↓"),
        without_selection("Reset", "click Reset"),

        // The keys the footer names.
        row("Space bypasses the selected effect", select_effect(0) + "key Space 0\nframes 1\ndump\n",
            {"consumed by the plug-in", "0: effect 1 eq off"}),
        row("Delete removes the selected effect", select_effect(0) + "key Delete 0\nframes 1\ndump\n",
            {"consumed by the plug-in", "0: effect 2 compressor on"}, {"effect 1 eq"}),
        without_selection("Bypass", "key Space 0", " by Space"),

        // A chain with nothing on it, a catalogue with nothing in it.
        row("the chain emptied says how to add an effect", kRemoveBoth + "tree\n",
            {"rows=0", "\"The chain is empty: add an effect from the \\\"Add effect…\\\" menu\""},
            {"Select an effect to see parameters"}),
        row("an empty catalogue says there is nothing to add", "effect-types none\nopen korvid\ntree\n",
            {"items=[\"Add effect… (the host offers none)\"]"}),
        row("an empty chain and an empty catalogue", kRemoveBoth + "effect-types none\nopen korvid\ntree\n",
            {"\"The chain is empty, and the host offers no effects to add to it\""}),
        on_empty_chain("Remove", "click Remove"),
        on_empty_chain("Bypass", "click Bypass"),
        on_empty_chain("Move up", "click ↑"),
        on_empty_chain("Move down", "click ↓"),
        on_empty_chain("Reset", "click Reset"),
        row("Delete on an empty chain with an empty catalogue",
            kRemoveBoth + "effect-types none\nopen korvid\nframes 1\nkey Delete 1\nframes 1\nnotifications\n",
            {info("Remove: The chain is empty, and the host offers no effects to add to it")},
            {"Select an effect in the chain first"}),
        // Without the catalogue nothing tells a parameter's range: a made-up 0..1
        // slider would set the compressor's threshold of -18 to 0 at a touch.
        row("an effect's parameters with an empty catalogue",
            std::string("effect-types none\nopen korvid\nframes 1\nselect ") + kSecondChainList +
                " 1\nframes 1\ntree 1\n",
            {"label #77 \"-18.00\"",
             "\"Range unknown (the host's effect catalogue does not describe it), so no slider\""},
            {"slider #"}),

        // Opening more panels.
        row("open asks for another panel", "open korvid\npanels\n", {"panel 1 \"Korvid\" korvid pane"}),
        row("command Open Korvid panel", "run korvid.open_panel\npanels\n", {"panel 1 \"Korvid\" korvid pane"}),
    };
}

class KorvidActions : public kelvane::test_support::ActionTableTest {};

TEST_P(KorvidActions, AnswersWhereThePersonLooks) {
    run_row();
}

INSTANTIATE_TEST_SUITE_P(Rows, KorvidActions, testing::ValuesIn(kelvane::test_support::by_address(rows())),
                         kelvane::test_support::row_name);

}  // namespace
