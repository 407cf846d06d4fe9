// The effect commands on terminal panes: what each step of a session shows
// (toasts, the current effect, the focused pane's effect and its pixels).
#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

#include "devhost/services/pane_image.h"
#include "lumetta/effects/layer_name.h"
#include "lumetta/plugin/effect_commands.h"
#include "tests/lumetta/lumetta_fixture.h"

namespace kelvane::plugin::lumetta::testing {
namespace {

using devhost::PanelRegistry;
using ::testing::Contains;
using ::testing::ElementsAre;

// CommandsTest adds three helpers to LumettaTest: one makes panes that are all alike, one compares
// a pane's pixels with a fresh reference pane, and one reads which effect the plug-in records on a
// pane and checks it against the host's attachments.
class CommandsTest : public LumettaTest {
protected:
    // Every pane made here is 48x32 with 4x8 cells and carries the same sample pictures, so two
    // such panes with the same effect render the same composite; expect_shows depends on that.
    int32_t session_pane() {
        devhost::PaneSetup setup;
        setup.width = 48;
        setup.height = 32;
        setup.cell_width = 4.0f;
        setup.cell_height = 8.0f;
        int32_t pane = fx().add_pane(setup);
        auto pictures = devhost::sample_terminal_pictures(48, 32, 4, 8);
        // Layers 0 to 3 each get their own picture; a failed set is reported, but the pane is
        // still returned.
        for (int32_t layer = 0; layer < 4; ++layer)
            EXPECT_TRUE(fx().set_picture(pane, layer, pictures[static_cast<size_t>(layer)]));
        return pane;
    }

    // The pane's composited picture equals a fresh pane's with only `name` on it.
    void expect_shows(int32_t pane, const std::string& name) {
        // The reference pane is made fresh on each call, so the only effect on it is the one
        // attached below; it is closed before the pane under test is rendered.
        int32_t reference = session_pane();
        KelvaneHost* h = plugin_host();
        // An empty name means no effect, so the reference is rendered bare and the pane must match
        // a pane with nothing on it.
        const EffectEntry* e = name.empty() ? nullptr : &entry(name);
        // The entry's id and layer go through the plug-in's own host table, and the effect is
        // detached again once the wanted image is taken.
        if (e) h->table->attach_effect(h, e->id, reference, e->layer, 0);
        PaneImage want = render(reference, kLayerComposite);
        if (e) h->table->detach_effect(h, e->id, reference, e->layer);
        fx().close_pane(reference);
        PaneImage got = render(pane, kLayerComposite);
        EXPECT_EQ(got.rgba, want.rgba) << "the pane does not show " << (name.empty() ? "no effect" : name);
    }

    // The name of the effect the plug-in has on the pane, "" for none; the
    // host's attachments agree.
    std::string applied_on(int32_t pane) {
        // The plug-in's pane_effects map is what is checked; a pane that is not in it counts as
        // showing no effect and gives "".
        auto it = fx_state()->pane_effects.find(pane);
        if (it == fx_state()->pane_effects.end()) return "";
        const devhost::HostEffect* e = fx().effect(it->second.effect_id);
        EXPECT_NE(e, nullptr);
        // "?" never equals an effect name, so a missing host effect also fails the caller's
        // comparison.
        if (!e) return "?";
        // The host must hold the effect on this pane and layer, and must have exactly one
        // attachment of it.
        EXPECT_NE(e->attachment(pane, it->second.layer), nullptr);
        EXPECT_EQ(e->attachments.size(), 1u);
        return e->name;
    }
};

// The steps share state: the current index and each pane's effect carry over from one step to the
// next. The table shows that next, prev and the bracket chords move the index on every step, but
// change the focused pane only if it already shows an effect: step 5 leaves a bare, while step 7
// swaps Scanlines for Film Grain. Pane b is never focused.
TEST_F(CommandsTest, ASessionOfCommandsAndChords) {
    start();
    fx().set_time(2.0);
    int32_t a = session_pane();
    int32_t b = session_pane();
    int32_t c = session_pane();
    (void)b;
    // These toasts contain pane ids, which the fixture hands out, so they are built at run time.
    const std::string off_c = "Effect OFF on pane " + std::to_string(c);
    const std::string off_a = "Effect OFF on pane " + std::to_string(a);
    const std::string nothing_on_a = "Pane " + std::to_string(a) + " shows no effect: nothing to remove";
    const std::string no_pane = "No terminal pane has the focus: click into one, then try again";
    struct Step {
        int32_t focus;                // 0: no pane has the focus
        std::optional<int32_t> jump;  // the current index set first
        const char* command;          // "lumetta.*", or a chord
        std::optional<std::string> toast;
        int32_t current;
        std::string shows;  // the focused pane's effect
    };
    const std::vector<Step> steps = {
        {a, {}, "lumetta.toggle", "CRT", 0, "CRT"},
        {a, {}, "lumetta.toggle", off_a, 0, ""},
        {a, {}, "lumetta.prev", "[17/17] Background Blur", 16, ""},
        {a, {}, "lumetta.next", "[1/17] CRT", 0, ""},
        {a, {}, "Ctrl+Shift+]", "[2/17] Scanlines", 1, ""},
        {a, {}, "Ctrl+Shift+F", "Scanlines", 1, "Scanlines"},
        {a, {}, "lumetta.next", "[3/17] Film Grain", 2, "Film Grain"},
        {a, {}, "Ctrl+Shift+[", "[2/17] Scanlines", 1, "Scanlines"},
        {a, {}, "lumetta.off", "All effects removed", 1, ""},
        {a, {}, "lumetta.off", nothing_on_a, 1, ""},
        {c, 10, "lumetta.toggle", "Vignette", 10, "Vignette"},
        {a, {}, "lumetta.next", "[12/17] Ghosting", 11, ""},
        {c, {}, "lumetta.toggle", off_c, 11, ""},
        {c, {}, "lumetta.toggle", "Ghosting", 11, "Ghosting"},
        {0, {}, "lumetta.toggle", no_pane, 11, ""},
        {0, {}, "lumetta.next", "[13/17] Scrollbar Glow", 12, ""},
        {0, {}, "lumetta.off", no_pane, 12, ""},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + s.command);
        // Focus 0 is set up by clearing the registry's focused_terminal_pane directly rather than
        // through focus_pane.
        if (s.focus) {
            fx().focus_pane(s.focus);
        } else {
            host().service<PanelRegistry>().focused_terminal_pane = 0;
        }
        // A jump writes the index into the plug-in state before the command runs: in step 11,
        // index 10 makes the toggle put Vignette on pane c.
        if (s.jump) fx_state()->current_index = *s.jump;
        size_t toasts_before = toasts().size();
        std::string command = s.command;
        // Commands that start with "lumetta." go through run_command, and anything else is pressed
        // as a chord; a false from either call ends the test.
        ASSERT_TRUE(command.starts_with("lumetta.") ? host().calls().run_command(command)
                                                    : host().calls().press_chord(command));
        std::vector<std::string> shown = toasts();
        // A step with a toast must add exactly one, which the test host reports as "info 2 "
        // followed by the text.
        if (s.toast) {
            ASSERT_EQ(shown.size(), toasts_before + 1);
            EXPECT_EQ(shown.back(), "info 2 " + *s.toast);
        } else {
            EXPECT_EQ(shown.size(), toasts_before);
        }
        EXPECT_EQ(fx_state()->current_index, s.current);
        // With no focused pane there is nothing to inspect, so only the index is checked.
        if (s.focus) {
            EXPECT_EQ(applied_on(s.focus), s.shows);
            expect_shows(s.focus, s.shows);
        }
    }
    // The toggle with no focus in step 15 also leaves this warning in the log.
    EXPECT_THAT(log_lines(), Contains("WARN toggle: no focused pane"));
    // Pane c still shows the Ghosting it got in step 14, although the later steps acted on a or
    // with no focus.
    EXPECT_EQ(applied_on(c), "Ghosting");  // other panes keep theirs
}

// The five command ids come back in this order, and press_chord accepts each of the four chords
// once the plug-in has started.
TEST_F(CommandsTest, TheCommandsAndChordsAreRegistered) {
    start();
    std::vector<std::string> ids;
    for (const CommandSpec& row : lumetta_commands()) ids.push_back(row.id);
    EXPECT_THAT(ids, ElementsAre("lumetta.toggle", "lumetta.next", "lumetta.prev", "lumetta.off", "lumetta.params"));
    for (const char* chord : {"Ctrl+Shift+F", "Ctrl+Shift+]", "Ctrl+Shift+[", "Ctrl+Shift+;"}) {
        SCOPED_TRACE(chord);
        EXPECT_TRUE(host().calls().press_chord(chord));
    }
}

// This plain TEST uses no fixture, so no plug-in is started; every callback is called with two
// null arguments and must not create the plug-in state.
TEST(CommandsUnloaded, EveryCommandReturnsAtOnce) {
    // No plug-in object: nothing may reach the host (a null host offers nothing to reach).
    ASSERT_EQ(fx_state(), nullptr);
    for (const CommandSpec& row : lumetta_commands()) row.callback(nullptr, nullptr);
    EXPECT_EQ(fx_state(), nullptr);
}

}  // namespace
}  // namespace kelvane::plugin::lumetta::testing
