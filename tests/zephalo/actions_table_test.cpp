// Everything a person can do with zephalo, run in the stand-in terminal as a
// program, and what the person then sees: the panel's tree, the dialog, the
// notifications, the saved state. Each row is one action, or one way it fails.
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/action_table.h"

namespace {

using kelvane::test_support::ActionRow;

// KELVANE_PLUGIN_DIR is joined to the file name by literal concatenation, so it has to expand to a
// string literal; every row loads this one plugin.
const std::string kPlugin = KELVANE_PLUGIN_DIR "/zephalo.so";

// The configuration section "zephalo" in a private profile of the row's folder.
std::function<void(const std::string&)> with_config(const std::string& section) {
    // The lambda copies section, so the returned function stays usable after the caller's string
    // is gone; it is called with the row's folder.
    return [section](const std::string& dir) {
        // The section is wrapped under the key zephalo: section {"num_bars":4} is written as
        // {"zephalo":{"num_bars":4}}, and section 5 as {"zephalo":5}.
        kelvane::test_support::write_row_config(dir, "{\"zephalo\":" + section + "}");
    };
}

// A row started with `section` as its configuration (none when empty).
ActionRow row(std::string name, std::string input, std::vector<std::string> out, std::vector<std::string> never = {},
              const std::string& section = "") {
    // Fields not set here keep ActionRow's own defaults, such as err, which only the non-object
    // row sets.
    ActionRow r;
    r.name = std::move(name);
    // Every row starts the development host with this plugin; only rows with a section add a
    // profile.
    r.argv = {KELVANE_DEVHOST_EXE, "--plugin", kPlugin};
    // An empty section means no --profile argument and no prepare step, so rows such as the start
    // row see zephalo's defaults, 64 bars and peaks on.
    if (!section.empty()) {
        r.argv.insert(r.argv.end(), {"--profile", "$DIR/profile"});
        r.prepare = with_config(section);
    }
    r.input = std::move(input);
    r.out = std::move(out);
    // never is filled per row, for example with warn "Zephalo" in the configuration-values row and
    // with panel 0 in the row that turns zephalo off; most rows leave it empty.
    r.never = std::move(never);
    return r;
}

// A notification as the host shows it.
std::string info(const std::string& text) {
    // The notification's quotes are literal, so info("Bars: 128") gives info "Zephalo" "Bars:
    // 128"; quotes inside text must come already escaped as \", as the callers write them.
    return "info \"Zephalo\" \"" + text + "\"";
}
std::string warn(const std::string& text) {
    return "warn \"Zephalo\" \"" + text + "\"";
}
// Where the person changes a setting a saved state holds.
const std::string kInSettings = "in Settings";
// kInHeader is for settings the panel header changes, such as show_peaks, draw_mode and
// color_mode.
const std::string kInHeader = "in the panel's header";
// These locations end up inside the quoted notification text, so kInConfiguration carries its
// quotes escaped.
const std::string kInConfiguration = "in the configuration section \\\"zephalo\\\"";

// A saved state's value not taken as written, with what to do.
std::string state_warn(const std::string& text, const std::string& change_it = kInSettings) {
    // The location goes after the text and before the warn's closing quote: state_warn("X") gives
    // warn "Zephalo" "X. The pane keeps that; change it in Settings". Keys set in the header or
    // only in the configuration pass kInHeader or kInConfiguration instead.
    return warn(text + ". The pane keeps that; change it " + change_it);
}

// A command from the palette: what its notification says, and the panel after it.
ActionRow command(const std::string& id, const std::string& shown, std::vector<std::string> panel = {},
                  const std::string& section = "") {
    // The notification comes first in out, then the given panel lines; an empty panel checks the
    // notification alone, as the line-thickness rows do.
    std::vector<std::string> out = {info(shown)};
    out.insert(out.end(), panel.begin(), panel.end());
    // The row name is the id after its first dot, so zephalo.bars_increase gives command
    // bars_increase; with a section it gains at its limit, which keeps a limit row's name apart
    // from the plain row for the same id. An id without a dot makes find return npos, and npos + 1
    // wraps to 0, so the whole id is kept. The script runs the command between two frames 1 lines,
    // then asks for notifications, the tree and save-state zephalo 1, so an out line may come from
    // any of the three.
    return row("command " + id.substr(id.find('.') + 1) + (section.empty() ? "" : " at its limit"),
               "frames 1\nrun " + id + "\nframes 1\nnotifications\ntree\nsave-state zephalo 1\n", out, {}, section);
}

// A configuration key given a value zephalo cannot use: the person is told
// which key, what is wrong, what is used instead, and where to fix it.
ActionRow bad_key(const std::string& key, const std::string& value, const std::string& problem) {
    // bad_key("num_bars", "1000", "1000 is above 512") puts {"num_bars":1000} in the section and
    // names the row configuration num_bars unusable. The warn entry ends without a closing quote
    // and the fix-it advice is a separate entry, so a problem may give only the start of the
    // message, as "is not one of" does.
    return row("configuration " + key + " unusable", "frames 1\nnotifications\n",
               {"warn \"Zephalo\" \"Configuration key \\\"" + key + "\\\": " + problem,
                "Fix it in the configuration section \\\"zephalo\\\""},
               {}, "{\"" + key + "\":" + value + "}");
}

// The table is built anew on each call; its rows come in groups: the panel at start, each palette
// command once, the same commands at a limit, the panel's controls and dialog, the configuration,
// and saved state.
std::vector<ActionRow> rows() {
    // A limit row seeds a setting at its bound, so with num_bars 512 one more increase still shows
    // 512 bars and says already the most. In the saved-state rows an out-of-range number is
    // clamped, so peak_gravity 1e30 comes back as 10.000, while a value of the wrong kind, a
    // fraction for num_bars, or an fft_size that is not a power of two leaves the pane's earlier
    // value, 64 bars or 2048.
    std::vector<ActionRow> rows = {
        row("start shows the spectrum panel", "frames 2\ntree\n",
            {"panel 0 \"Zephalo\" placement=bottom", "dropdown #4 items=[\"bars\",\"line\",\"dots\"] selected=0",
             "checkbox #6 [x] \"Peaks\"", "button #7 \"Settings\"", "canvas #8", "label #10 \"64 bars\"",
             "label #12 \"peaks:on\""}),

        // The palette's fourteen commands.
        command("zephalo.toggle", "Spectrum hidden", {"\"visible\":false"}),
        command("zephalo.color_mode", "Color mode: amplitude",
                {"dropdown #5 items=[\"freq\",\"ampl\",\"solid\",\"theme\",\"mesh\"] selected=1"}),
        command("zephalo.draw_mode", "Draw mode: line", {"dropdown #4 items=[\"bars\",\"line\",\"dots\"] selected=1"}),
        command("zephalo.toggle_peaks", "Peaks OFF", {"checkbox #6 [ ] \"Peaks\"", "label #12 \"peaks:off\""}),
        command("zephalo.sensitivity_up", "Smoothing: 14.0 Hz", {"\"smoothing\":14.000"}),
        command("zephalo.sensitivity_down", "Smoothing: 10.0 Hz", {"\"smoothing\":10.000"}),
        command("zephalo.bars_increase", "Bars: 128", {"label #10 \"128 bars\""}),
        command("zephalo.bars_decrease", "Bars: 32", {"label #10 \"32 bars\""}),
        command("zephalo.opacity_up", "Bar opacity: 100% (the highest)", {"\"bar_opacity\":1.000"}),
        command("zephalo.opacity_down", "Bar opacity: 80%", {"\"bar_opacity\":0.800"}),
        command("zephalo.gravity_up", "Peak gravity: 2.5", {"\"peak_gravity\":2.500"}),
        command("zephalo.gravity_down", "Peak gravity: 1.5", {"\"peak_gravity\":1.500"}),
        command("zephalo.line_thickness_up", "Line thickness: 2.5 px (shows in line and dots modes)"),
        command("zephalo.line_thickness_down", "Line thickness: 1.5 px (shows in line and dots modes)"),

        // Steps that stop at a limit say so; the bar count, unchanged, says why.
        command("zephalo.bars_increase", "Bars: 512, already the most", {"label #10 \"512 bars\""},
                R"({"num_bars":512})"),
        command("zephalo.bars_decrease", "Bars: 4, already the fewest", {"label #10 \"4 bars\""}, R"({"num_bars":4})"),
        command("zephalo.sensitivity_up", "Smoothing: 60.0 Hz (the highest)", {}, R"({"smoothing":60})"),
        command("zephalo.sensitivity_down", "Smoothing: 0.5 Hz (the lowest)", {}, R"({"smoothing":1})"),
        command("zephalo.opacity_down", "Bar opacity: 10% (the lowest)", {}, R"({"bar_opacity":0.15})"),
        command("zephalo.gravity_up", "Peak gravity: 10.0 (the highest)", {}, R"({"peak_gravity":10})"),
        command("zephalo.gravity_down", "Peak gravity: 0.0 (the lowest)", {}, R"({"peak_gravity":0})"),
        command("zephalo.line_thickness_up", "Line thickness: 20.0 px (the highest)", {},
                R"({"line_thickness":20,"draw_mode":"line"})"),
        command("zephalo.line_thickness_down", "Line thickness: 0.5 px (the lowest)", {},
                R"({"line_thickness":0.5,"draw_mode":"dotted"})"),
        row("command after the panel was closed says where the spectrum went",
            "close 0\nrun zephalo.toggle\nnotifications\n",
            {info("Spectrum hidden (the panel was closed: load zephalo again to see the spectrum)")}),

        // The panel's own controls and the settings dialog.
        row("choose a draw mode in the header", "frames 1\nselect #4 2\nframes 1\ntree\nsave-state zephalo 1\n",
            {"selected=2", "\"draw_mode\":\"dotted\""}),
        row("choose a colour mode in the header", "frames 1\nselect #5 4\nframes 1\nsave-state zephalo 1\n",
            {"\"color_mode\":\"mesh\""}),
        row("untick Peaks in the header", "frames 1\ntoggle Peaks\nframes 1\ntree\n",
            {"checkbox #6 [ ] \"Peaks\"", "label #12 \"peaks:off\""}),
        row("Settings opens the dialog", "frames 1\nclick Settings\ntree dialog 0\n",
            {"dialog 0 \"Zephalo Settings\"", "label #16 \"Smoothing\"", "label #21 \"Bar Opacity\"",
             "label #26 \"Peak Gravity\"", "label #31 \"Line Thickness\"", "label #37 \"Bars\"",
             "dropdown #39 items=[\"4\",\"8\",\"16\",\"32\",\"64\",\"128\",\"256\",\"512\"] selected=4"}),
        row("move the Smoothing slider",
            "frames 1\nclick Settings\nslide #19 30\ntree dialog 0\nsave-state zephalo 1\n",
            {"label #18 \"30.0\"", "\"smoothing\":30.000"}),
        row("choose a bar count in the dialog", "frames 1\nclick Settings\nselect #39 6\nframes 1\ntree 0\n",
            {"label #10 \"256 bars\""}),
        row("Settings again after closing the dialog",
            "frames 1\nclick Settings\nclose dialog 0\nframes 1\n"
            "click Settings\npanels\n",
            {"dialog 1 \"Zephalo Settings\" zephalo shown"}),

        // The configuration: values used, and each kind of value it cannot use.
        row("configuration values show on the panel", "frames 1\ntree\n",
            {"placement=top size=0.25", "label #10 \"128 bars\"", "label #12 \"peaks:off\"", "selected=2"},
            {"warn \"Zephalo\""},
            R"({"position":"top","size":10,"num_bars":128,"show_peaks":false,"draw_mode":"dotted"})"),
        row("configuration turns zephalo off", "frames 1\nnotifications\npanels\n",
            {info("The spectrum is turned off in the configuration (\\\"enabled\\\": false in the section "
                  "\\\"zephalo\\\"); set it to true to show it")},
            {"panel 0"}, R"({"enabled":false})"),
        row("configuration key misspelt", "frames 1\nnotifications\n",
            {warn("Configuration key \\\"num_bar\\\" is not a zephalo setting; it is ignored. Fix it in the "
                  "configuration section \\\"zephalo\\\"")},
            {}, R"({"num_bar":128})"),
        // A section that is no object never reaches zephalo: the stand-in host
        // says so at start, and zephalo shows its defaults without a word.
        [] {
            // An immediately called lambda builds this row so it can also set err, for which row()
            // takes no argument; the section 5 makes the written configuration {"zephalo":5}.
            ActionRow r = row("configuration section that is not an object", "frames 1\nnotifications\ntree\n",
                              {"(no notifications)", "label #10 \"64 bars\""}, {}, "5");
            // err names the host's message for a section that is a number; out expects no
            // notifications and the default 64 bars.
            r.err = {"section \"zephalo\" is a number, not an object: zephalo starts without its configuration"};
            return r;
        }(),
        bad_key("enabled", "\"yes\"", "\\\"yes\\\" is not true or false"),
        bad_key("num_bars", "1000", "1000 is above 512"),
        bad_key("show_peaks", "1", "1 is not true or false"),
        bad_key("peak_gravity", "-1", "-1 is below 0"),
        bad_key("smoothing", "\"fast\"", "\\\"fast\\\" is not a number"),
        bad_key("fft_size", "1000", "1000 is not a power of two from 256 to 8192"),
        bad_key("draw_mode", "\"wave\"", "\\\"wave\\\" is not one of"),
        bad_key("line_thickness", "50", "50 is above 20"),
        bad_key("dot_spacing", "0", "0 is below 1"),
        bad_key("position", "\"middle\"", "\\\"middle\\\" is not one of \\\"bottom\\\""),
        bad_key("size", "0.5", "0.5 is not a whole number; using 8"),
        bad_key("color_mode", "\"rainbow\"", "\\\"rainbow\\\" is not one of"),
        bad_key("solid_color", "\"blue\"", "\\\"blue\\\" is not a colour (#RGB or #RRGGBB)"),
        bad_key("peak_color", "\"#12\"", "\\\"#12\\\" is not a colour (#RGB or #RRGGBB)"),
        bad_key("bar_opacity", "2", "2 is above 1"),
        bad_key("background_opacity", "-1", "-1 is below 0"),
        bad_key("mesh_color_a", "5", "5 is not a"),
        bad_key("mesh_color_b", "\"red\"", "\\\"red\\\" is not a colour"),
        bad_key("mesh_color_c", "\"#zzz\"", "\\\"#zzz\\\" is not a colour"),
        bad_key("gradient", "5", "5 is not a list of stops"),
        bad_key("theme_color_indices", "[99]", "[99] holds indices outside 0 to 15"),

        // The saved state of a pane.
        row("save the pane's state", "frames 1\nrun zephalo.draw_mode\nsave-state zephalo 1\n",
            {"{\"visible\":true,\"fft_size\":2048,\"num_bars\":64,\"smoothing\":12.000,\"peak_gravity\":2.000,"
             "\"show_peaks\":true,\"draw_mode\":\"line\",\"color_mode\":\"frequency\",\"bar_opacity\":0.900,"
             "\"background_opacity\":0.000}"}),
        row("load a saved state into the pane",
            "frames 1\nload-state zephalo 1 {\"num_bars\":256,\"show_peaks\":false,\"color_mode\":\"solid\"}\n"
            "frames 1\ntree\n",
            {"label #10 \"256 bars\"", "label #12 \"peaks:off\"", "selected=2"}),
        row("load a saved state whose peak gravity is beyond the slider",
            "frames 1\nload-state zephalo 1 {\"peak_gravity\":1e30}\nframes 1\nnotifications\nsave-state zephalo 1\n",
            {state_warn("Saved state key \\\"peak_gravity\\\": 1e30 is above 10; using 10"),
             "\"peak_gravity\":10.000"}),
        row("load a saved state with every ranged value out of range",
            "frames 1\nload-state zephalo 1 "
            "{\"fft_size\":1000,\"num_bars\":9999,\"smoothing\":0,\"bar_opacity\":-2,\"background_opacity\":7}\n"
            "frames 1\nnotifications\nsave-state zephalo 1\n",
            {state_warn("Saved state key \\\"fft_size\\\": 1000 is not a power of two from 256 to 8192; keeping 2048",
                        kInConfiguration),
             state_warn("Saved state key \\\"num_bars\\\": 9999 is above 512; using 512"),
             state_warn("Saved state key \\\"smoothing\\\": 0 is below 0.5; using 0.5"),
             state_warn("Saved state key \\\"bar_opacity\\\": -2 is below 0.1; using 0.1"),
             state_warn("Saved state key \\\"background_opacity\\\": 7 is above 1; using 1", kInConfiguration),
             "{\"visible\":true,\"fft_size\":2048,\"num_bars\":512,\"smoothing\":0.500,\"peak_gravity\":2.000,"
             "\"show_peaks\":true,\"draw_mode\":\"bars\",\"color_mode\":\"frequency\",\"bar_opacity\":0.100,"
             "\"background_opacity\":1.000}"}),
        row("load a saved state whose values are of the wrong kind",
            "frames 1\nload-state zephalo 1 {\"num_bars\":\"128\",\"bar_opacity\":\"x\",\"show_peaks\":\"yes\","
            "\"draw_mode\":\"sparkles\",\"color_mode\":5}\nframes 1\nnotifications\nsave-state zephalo 1\n",
            {state_warn("Saved state key \\\"num_bars\\\": \\\"128\\\" is not a number; keeping 64"),
             state_warn("Saved state key \\\"bar_opacity\\\": \\\"x\\\" is not a number; keeping 0.9"),
             state_warn("Saved state key \\\"show_peaks\\\": \\\"yes\\\" is not true or false; keeping true",
                        kInHeader),
             state_warn("Saved state key \\\"draw_mode\\\": \\\"sparkles\\\" is not one of \\\"bars\\\", "
                        "\\\"line\\\", \\\"dotted\\\"; using \\\"bars\\\"",
                        kInHeader),
             state_warn("Saved state key \\\"color_mode\\\": 5 is not a text in double quotes; using "
                        "\\\"frequency\\\"",
                        kInHeader),
             "{\"visible\":true,\"fft_size\":2048,\"num_bars\":64,\"smoothing\":12.000,\"peak_gravity\":2.000,"
             "\"show_peaks\":true,\"draw_mode\":\"bars\",\"color_mode\":\"frequency\",\"bar_opacity\":0.900,"
             "\"background_opacity\":0.000}"}),
        row("load a saved state whose values the Settings sliders cannot show",
            "frames 1\nload-state zephalo 1 {\"num_bars\":5.5,\"smoothing\":0.2,\"bar_opacity\":0.0}\n"
            "frames 1\nnotifications\nsave-state zephalo 1\nclick Settings\ntree dialog 0\n",
            {state_warn("Saved state key \\\"num_bars\\\": 5.5 is not a whole number; keeping 64"),
             state_warn("Saved state key \\\"smoothing\\\": 0.2 is below 0.5; using 0.5"),
             state_warn("Saved state key \\\"bar_opacity\\\": 0.0 is below 0.1; using 0.1"),
             "\"num_bars\":64,\"smoothing\":0.500,", "\"bar_opacity\":0.100,", "label #18 \"0.5\"",
             "label #23 \"0.1\""}),
    };
    return rows;
}

// The empty subclass only gives the suite its own name; running and checking a row come from
// ActionTableTest.
class ZephaloActions : public kelvane::test_support::ActionTableTest {};

TEST_P(ZephaloActions, AnswersWhereThePersonLooks) {
    // run_row works on the row this instance was given as its parameter.
    run_row();
}

// rows() is called once here; its table, passed through by_address, becomes the parameters, and
// row_name gives each instance its name.
INSTANTIATE_TEST_SUITE_P(Rows, ZephaloActions, testing::ValuesIn(kelvane::test_support::by_address(rows())),
                         kelvane::test_support::row_name);

}  // namespace
