// The panel on the stand-in's effect chain: what it shows and what each
// action asks of the host.
#include <gmock/gmock.h>

#include "korvid/korvid_fixture.h"
#include "korvid/panel/dsp_panel_view.h"

namespace kelvane::plugin::korvid::testing {
namespace {

using devhost::LogBook;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PanelTest : public KorvidTest {};

// The dump of the opened panel after one frame. Widget numbers follow creation order, so the
// header_footer that holds everything is #27. Nothing is selected (selected=-1) and the hint label
// shows, and the meter starts from 0.5 on both sides, which is -6.0 dB.
TEST_F(PanelTest, TreeDump) {
    open_korvid();
    const std::string want =
        "panel 0 \"Korvid\" placement=right size=0.4 pane=1 plugin=korvid [open, focused] handlers: key\n"
        "  header_footer #27 header=40 footer=28\n"
        "    header: row #1 spacing=8\n"
        "      label #2 \"Korvid\" style=1\n"
        "      spacer #3\n"
        "      dropdown #4 items=[\"Add effect…\",\"Equalizer\",\"Compressor\",\"Reverb\",\"Delay\",\"Limiter\"] "
        "selected=0 on: select\n"
        "    body: split #22 min=120 initial=200 max=350\n"
        "      first: column #5 spacing=4\n"
        "        label #6 \"CHAIN\" style=3\n"
        "        list #7 style=0 rows=2 selected=-1 on: select\n"
        "            row 0: \"1\" | \"Equalizer\" | badge \"ON\" | flags 1\n"
        "            row 1: \"2\" | \"Compressor\" | badge \"ON\" | flags 1\n"
        "        separator #8 orientation=0\n"
        "        row #9 spacing=4\n"
        "          button #10 \"Remove\" style=2 on: click\n"
        "          button #11 \"Bypass\" style=2 on: click\n"
        "          button #12 \"↑\" style=2 on: click\n"
        "          button #13 \"↓\" style=2 on: click\n"
        "      second: column #14 spacing=4\n"
        "        row #15 spacing=8\n"
        "          label #16 \"PARAMETERS\" style=3\n"
        "          spacer #17\n"
        "          button #18 \"Reset\" style=2 on: click\n"
        "        label #19 \"Select an effect to see parameters\" style=3\n"
        "        scroll_view #20\n"
        "          column #21 spacing=8\n"
        "    footer: row #23 spacing=8\n"
        "      label #24 \"L:-6.0 R:-6.0 dB\" style=3\n"
        "      spacer #25\n"
        "      label #26 \"Tab:focus  Space:bypass  Del:remove\" style=3\n";
    EXPECT_EQ(devhost::dump_panel(host(), first_panel()), want);
}

// Before the first frame nothing is filled or read. That frame fetches the catalogue and the
// chain, and later frames fetch nothing.
TEST_F(PanelTest, FirstUpdateFillsMenuListAndParametersThenReadsNothingMore) {
    load_korvid();
    EXPECT_THAT(w(add_menu()).items, IsEmpty());
    EXPECT_THAT(list_rows(), IsEmpty());
    EXPECT_EQ(meter(), "L:--.-- R:--.-- dB");
    EXPECT_EQ(chain().reads().catalogue, 0);
    EXPECT_EQ(chain().reads().chain, 0);

    frame();
    EXPECT_THAT(w(add_menu()).items,
                ElementsAre("Add effect…", "Equalizer", "Compressor", "Reverb", "Delay", "Limiter"));
    EXPECT_EQ(w(add_menu()).selected_index, 0);
    EXPECT_THAT(list_rows(), ElementsAre("1 Equalizer ON", "2 Compressor ON"));
    EXPECT_EQ(hint(), "Select an effect to see parameters");
    EXPECT_THAT(param_rows(), IsEmpty());
    // Each text is fetched in two calls: the length, then the text.
    EXPECT_EQ(chain().reads().catalogue, 2);
    EXPECT_EQ(chain().reads().chain, 2);

    // The chain changes elsewhere; the panel sees it only after its own next action.
    chain().insert("playback", "delay", 2);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(chain().reads().catalogue, 2);
    EXPECT_EQ(chain().reads().chain, 2);
    EXPECT_THAT(list_rows(), ElementsAre("1 Equalizer ON", "2 Compressor ON"));
    ASSERT_TRUE(select_effect(1));
    ASSERT_TRUE(click("Bypass"));
    frame();
    EXPECT_THAT(list_rows(), ElementsAre("1 Equalizer ON", ">2 Compressor OFF", "3 Delay ON"));
    EXPECT_EQ(chain().reads().catalogue, 2);
}

// With nothing selected the insert goes to position 0. The devhost's chain gives it id 3, after 1
// and 2, and the panel selects it. The menu goes back to its placeholder, and parameter rows are
// sorted by label.
TEST_F(PanelTest, AddWithNothingSelectedInsertsAtTheTopAndSelectsIt) {
    open_korvid();
    ASSERT_TRUE(add_effect(3));  // Reverb
    EXPECT_THAT(chain().calls(), ElementsAre("insert playback reverb 0 -> 3"));
    EXPECT_EQ(w(add_menu()).selected_index, 0);
    frame();
    EXPECT_THAT(list_rows(), ElementsAre(">3 Reverb ON", "1 Equalizer ON", "2 Compressor ON"));
    EXPECT_THAT(param_rows(),
                ElementsAre("Damping 0.50 0..1 0.01 0.5", "Mix 0.30 0..1 0.01 0.3", "Room size 0.50 0..1 0.01 0.5"));
}

// With index 2 selected, the insert goes to position 3, just after it; the new id is one past the
// last.
TEST_F(PanelTest, AddAfterTheSelectionSelectsTheNewEffect) {
    set_chain({"eq", "compressor", "delay"});
    open_korvid();
    const auto ids = playback_ids();
    ASSERT_TRUE(select_effect(2));
    ASSERT_TRUE(add_effect(1));  // Equalizer
    const uint32_t added = ids.back() + 1;
    EXPECT_THAT(chain().calls(), ElementsAre("insert playback eq 3 -> " + std::to_string(added)));
    frame();
    EXPECT_THAT(list_rows(),
                ElementsAre(std::to_string(ids[0]) + " Equalizer ON", std::to_string(ids[1]) + " Compressor ON",
                            std::to_string(ids[2]) + " Delay ON", ">" + std::to_string(added) + " Equalizer ON"));
    EXPECT_EQ(w(add_menu()).selected_index, 0);
}

// A refused insert comes back as id 0. The chain is not re-read and the selection stays at index
// 1, so the Compressor's four parameters still show.
TEST_F(PanelTest, ARefusedInsertKeepsChainAndSelection) {
    open_korvid();
    ASSERT_TRUE(select_effect(1));
    chain().refuse_inserts(true);
    const int reads = chain().reads().chain;
    ASSERT_TRUE(add_effect(2));
    EXPECT_THAT(chain().calls(), ElementsAre("insert playback compressor 2 -> 0"));
    EXPECT_EQ(w(add_menu()).selected_index, 0);
    frame();
    EXPECT_EQ(chain().reads().chain, reads);  // nothing changed, nothing re-read
    EXPECT_THAT(list_rows(), ElementsAre("1 Equalizer ON", ">2 Compressor ON"));
    EXPECT_EQ(param_rows().size(), 4u);
    // The person asked for an effect and got none: the notification says which and why.
    const auto notes = host().service<LogBook>().notifications();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].level, "warn");
    EXPECT_EQ(notes[0].message, "Could not add Compressor: the host refused to insert it into the playback chain");
}

// With an empty catalogue, index 0 is only the placeholder and selecting it sends nothing.
TEST_F(PanelTest, MenuEntriesOutsideTheCatalogueDoNothing) {
    chain().set_catalogue({});
    open_korvid();
    EXPECT_THAT(w(add_menu()).items, ElementsAre("Add effect… (the host offers none)"));
    ASSERT_TRUE(add_effect(0));
    EXPECT_THAT(chain().calls(), IsEmpty());
}

// Removing index 1 of two selects index 0, and removing the last one shows the empty-chain hint. A
// Remove with nothing selected sends nothing, which leaves two calls.
TEST_F(PanelTest, RemovingTheLastOfTwoSelectsTheOneLeft) {
    open_korvid();
    ASSERT_TRUE(select_effect(1));
    ASSERT_TRUE(click("Remove"));
    EXPECT_THAT(chain().calls(), ElementsAre("remove 2"));
    frame();
    EXPECT_THAT(list_rows(), ElementsAre(">1 Equalizer ON"));
    EXPECT_EQ(param_rows().size(), 3u);
    ASSERT_TRUE(click("Remove"));
    frame();
    EXPECT_THAT(list_rows(), IsEmpty());
    EXPECT_EQ(hint(), "The chain is empty: add an effect from the \"Add effect…\" menu");
    ASSERT_TRUE(click("Remove"));  // nothing selected any more
    EXPECT_THAT(chain().calls(), ElementsAre("remove 2", "remove 1"));
}

// set_enabled takes the effect id and 0 or 1, and each click flips the shown badge.
TEST_F(PanelTest, BypassTurnsOnToOffAndBack) {
    open_korvid();
    ASSERT_TRUE(select_effect(0));
    ASSERT_TRUE(click("Bypass"));
    frame();
    EXPECT_THAT(list_rows(), ElementsAre(">1 Equalizer OFF", "2 Compressor ON"));
    ASSERT_TRUE(click("Bypass"));
    frame();
    EXPECT_THAT(list_rows(), ElementsAre(">1 Equalizer ON", "2 Compressor ON"));
    EXPECT_THAT(chain().calls(), ElementsAre("set_enabled 1 0", "set_enabled 1 1"));
}

// ↑ on the first effect and ↓ on the last send nothing. A move sends the effect id and its new
// position, and the selection follows the effect from index 2 to 1 and then back to 2.
TEST_F(PanelTest, MovesStayInsideTheChainAndFollowTheEffect) {
    set_chain({"eq", "compressor", "delay"});
    open_korvid();
    const auto ids = playback_ids();
    ASSERT_TRUE(select_effect(0));
    ASSERT_TRUE(click("↑"));
    ASSERT_TRUE(select_effect(2));
    ASSERT_TRUE(click("↓"));
    EXPECT_THAT(chain().calls(), IsEmpty());

    ASSERT_TRUE(click("↑"));
    EXPECT_THAT(chain().calls(), ElementsAre("move " + std::to_string(ids[2]) + " 1"));
    frame();
    EXPECT_THAT(list_rows(),
                ElementsAre(std::to_string(ids[0]) + " Equalizer ON", ">" + std::to_string(ids[2]) + " Delay ON",
                            std::to_string(ids[1]) + " Compressor ON"));
    ASSERT_TRUE(click("↓"));
    frame();
    EXPECT_THAT(playback_ids(), ElementsAre(ids[0], ids[1], ids[2]));
    EXPECT_EQ(w(chain_list()).list_selection, 2);
}

// A parameter the catalogue does not describe gets no slider: any range made
// up for it could be wrong for its value.
TEST_F(PanelTest, ParametersInNameOrderWithTheCatalogueRangeOrNoSlider) {
    // The chain text lists "tilt" before "low" and "b" before "a", the "mystery" type is not in
    // the catalogue, and the Limiter has no "params" key.
    chain().replace_chain_text(R"({"buses":[{"bus":"playback","effects":[
        {"effect_id":1,"type_id":"eq","display_name":"Equalizer","params":{"tilt":0.25,"low":3}},
        {"effect_id":2,"type_id":"mystery","display_name":"Mystery","params":{"b":0.5,"a":0.75}},
        {"effect_id":3,"type_id":"limiter","display_name":"Limiter"}]}]})");
    open_korvid();
    ASSERT_TRUE(select_effect(0));
    EXPECT_EQ(hint(), "(hidden)");
    const std::string unknown = std::string(" (") + kRangeUnknown + ")";
    // Values show two decimals and rows are in name order. "tilt" keeps its id as its label
    // because the catalogue has no entry for it.
    EXPECT_THAT(param_rows(), ElementsAre("Low 3.00 -12..12 0.5 3", "tilt 0.25" + unknown));
    ASSERT_TRUE(select_effect(1));
    EXPECT_THAT(param_rows(), ElementsAre("a 0.75" + unknown, "b 0.50" + unknown));
    ASSERT_TRUE(select_effect(2));
    EXPECT_EQ(hint(), "No parameters");
    EXPECT_THAT(param_rows(), IsEmpty());
    EXPECT_THAT(chain().calls(), IsEmpty());  // selecting only shows
}

TEST_F(PanelTest, ResetSendsTheDefaultsInCatalogueOrder) {
    open_korvid();
    ASSERT_TRUE(click("Reset"));  // nothing selected
    ASSERT_TRUE(select_effect(1));
    ASSERT_TRUE(user().slide(all(WidgetKind::slider).at(2), 8.0f));  // "ratio"
    chain().clear_calls();
    ASSERT_TRUE(click("Reset"));
    // Defaults go out in catalogue order, while the rows after the re-read are sorted by label.
    EXPECT_THAT(chain().calls(), ElementsAre("set_param 2 threshold -18", "set_param 2 ratio 4",
                                             "set_param 2 attack 10", "set_param 2 release 100"));
    frame();
    EXPECT_THAT(param_rows(), ElementsAre("Attack (ms) 10.00 0.1..100 0.1 10", "Ratio 4.00 1..20 0.5 4",
                                          "Release (ms) 100.00 10..1000 10 100", "Threshold (dB) -18.00 -60..0 1 -18"));
}

// An effect whose type is not in the catalogue has no defaults, so Reset sends nothing and causes
// no re-read.
TEST_F(PanelTest, ResetWithoutTheEffectsTypeDoesNothing) {
    chain().replace_chain_text(R"({"buses":[{"bus":"playback","effects":[
        {"effect_id":1,"type_id":"mystery","params":{"a":0.5}}]}]})");
    open_korvid();
    ASSERT_TRUE(select_effect(0));
    const int reads = chain().reads().chain;
    ASSERT_TRUE(click("Reset"));
    frame();
    EXPECT_THAT(chain().calls(), IsEmpty());
    EXPECT_EQ(chain().reads().chain, reads);
}

// The slide sends set_param at once and updates its own value label before any frame. The next
// frame neither re-reads nor rebuilds, so the slider handle stays the same.
TEST_F(PanelTest, ASliderSendsItsValueAndUpdatesOnlyItsLabel) {
    open_korvid();
    ASSERT_TRUE(select_effect(0));
    const WidgetHandle high = all(WidgetKind::slider).at(0);
    const int reads = chain().reads().chain;
    ASSERT_TRUE(user().slide(high, 3.5f));
    EXPECT_THAT(chain().calls(), ElementsAre("set_param 1 high 3.5"));
    EXPECT_THAT(param_rows(),
                ElementsAre("High 3.50 -12..12 0.5 3.5", "Low 0.00 -12..12 0.5 0", "Mid 0.00 -12..12 0.5 0"));
    frame();
    EXPECT_EQ(chain().reads().chain, reads);
    EXPECT_EQ(all(WidgetKind::slider).at(0), high);  // the same slider: no rebuild
    EXPECT_FLOAT_EQ(chain().effect(1)->params.at("high"), 3.5f);
}

}  // namespace
}  // namespace kelvane::plugin::korvid::testing
