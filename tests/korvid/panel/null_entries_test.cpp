// A host without some effect-chain entry: the panel skips the call and still
// re-reads the chain where an action calls for it.
#include <gmock/gmock.h>

#include <sstream>

#include "devhost/core/host_table.h"
#include "korvid/korvid_fixture.h"

namespace kelvane::plugin::korvid::testing {
namespace {

using ::testing::ElementsAreArray;

// One case per host-table entry that is nulled before korvid loads.
struct NullCase {
    const char* name;
    // The index passed to devhost::null_table_entry.
    size_t entry;                     // nulled for korvid
    std::vector<std::string> steps;   // "select N", "click TEXT", "add N", "slide N VALUE"
    std::vector<std::string> calls;   // what reached the stand-in
    bool rereads;                     // the chain was fetched again after the steps
    std::vector<std::string> rows;    // the chain list after the next frame
    std::vector<std::string> checks;  // "menu=N", "meter=TEXT", "param=ROW" (the first parameter row)
};

class NullEntryTest : public KorvidTest, public ::testing::WithParamInterface<NullCase> {
protected:
    // The first word is the verb and the rest of the line, after leading spaces, is its argument,
    // so "click Remove" clicks the button with that text. "slide 0 2.5" moves the first shown
    // slider to 2.5.
    void run(const std::string& step) {
        std::istringstream in(step);
        std::string verb;
        in >> verb;
        std::string rest;
        std::getline(in >> std::ws, rest);
        if (verb == "select") {
            ASSERT_TRUE(select_effect(std::stoi(rest))) << step;
        } else if (verb == "click") {
            ASSERT_TRUE(click(rest.c_str())) << step;
        } else if (verb == "add") {
            ASSERT_TRUE(add_effect(std::stoi(rest))) << step;
        } else if (verb == "slide") {
            std::istringstream args(rest);
            size_t index = 0;
            float value = 0;
            args >> index >> value;
            ASSERT_TRUE(user().slide(all(WidgetKind::slider).at(index), value)) << step;
        } else {
            FAIL() << "unknown step " << step;
        }
    }
    // Splits at the first '=', so any later '=' stays part of the wanted text.
    void check(const std::string& c) {
        const std::string what = c.substr(0, c.find('='));
        const std::string want = c.substr(c.find('=') + 1);
        if (what == "menu") {
            EXPECT_EQ(w(add_menu()).items.size(), std::stoul(want));
        } else if (what == "meter") {
            EXPECT_EQ(meter(), want);
        } else if (what == "param") {
            const auto rows = param_rows();
            // "(none)" when no parameter row is shown.
            EXPECT_EQ(rows.empty() ? "(none)" : rows[0], want);
        } else {
            FAIL() << "unknown check " << c;
        }
    }
};

// The adjust_table lambda copies the entry index, so it does not depend on the case staying alive.
TEST_P(NullEntryTest, ActionsSkipTheHostAndReReadAsTheyShould) {
    const NullCase& tc = GetParam();
    devhost::PluginOptions without;
    without.adjust_table = [entry = tc.entry](KelvaneHostTable& t) { devhost::null_table_entry(t, entry); };
    open_korvid(without);
    for (const std::string& step : tc.steps) run(step);
    // Taken after the steps and before the frame, so rereads tells whether that next frame fetched
    // the chain again.
    const int reads = chain().reads().chain;
    frame();
    // Every case expects no call to reach the chain, since each action used only the entry that
    // was nulled.
    EXPECT_THAT(chain().calls(), ElementsAreArray(tc.calls));
    EXPECT_EQ(chain().reads().chain > reads, tc.rereads);
    EXPECT_THAT(list_rows(), ElementsAreArray(tc.rows));
    for (const std::string& c : tc.checks) check(c);
}

// Without the chain entry the list stays empty but the menu still has six entries. Without the
// catalogue the menu has only its placeholder, and parameters lose both their labels and their
// sliders, so "high" is shown in lower case. Remove, move, enable and parameter re-read even
// though nothing reached the host, so the parameter row shows the host's unchanged 0 after sliding
// and Reset.
const NullCase kNullCases[] = {
    {"chain", 190, {}, {}, false, {}, {"menu=6"}},
    {"catalogue",
     191,
     {"select 0", "click Reset"},
     {},
     false,
     {">1 Equalizer ON", "2 Compressor ON"},
     {"menu=1", "param=high 0.00 (Range unknown (the host's effect catalogue does not describe it), so no slider)"}},
    {"insert", 192, {"select 0", "add 3"}, {}, false, {">1 Equalizer ON", "2 Compressor ON"}, {"menu=6"}},
    {"remove", 193, {"select 1", "click Remove"}, {}, true, {"1 Equalizer ON", ">2 Compressor ON"}, {}},
    // The selection moves although the host moved nothing.
    {"move", 194, {"select 1", "click ↑"}, {}, true, {">1 Equalizer ON", "2 Compressor ON"}, {}},
    {"enable", 195, {"select 0", "click Bypass"}, {}, true, {">1 Equalizer ON", "2 Compressor ON"}, {}},
    {"parameter",
     197,
     {"select 0", "slide 0 2.5", "click Reset"},
     {},
     true,
     {">1 Equalizer ON", "2 Compressor ON"},
     {"param=High 0.00 -12..12 0.5 0"}},
    {"meter", 198, {}, {}, false, {"1 Equalizer ON", "2 Compressor ON"}, {"meter=L:--.-- R:--.-- dB"}},
};

// Each instance is named after its case, e.g. the "move" case.
INSTANTIATE_TEST_SUITE_P(Entries, NullEntryTest, ::testing::ValuesIn(kNullCases),
                         [](const ::testing::TestParamInfo<NullCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace kelvane::plugin::korvid::testing
