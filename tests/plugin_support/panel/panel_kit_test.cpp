// The panel kit in the stand-in host: writes that reach the host only when
// something changed, callbacks that go with their panel, the update bracket
// under nesting and exceptions, and the key map.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "devhost/core/host_table.h"
#include "devhost/host_fixture.h"
#include "plugin_support/panel/host_dialog.h"
#include "plugin_support/panel/host_panel.h"
#include "plugin_support/panel/key_map.h"

namespace kelvane {
namespace {

using devhost::LogBook;
using devhost::PanelRegistry;
using devhost::WidgetKind;
using devhost::WidgetTree;

// How often each counted host entry was called.
std::map<std::string, int> g_calls;
// Holds the host's own entries as they were before count_calls replaced them. The counting lambdas
// capture nothing, so they reach the originals through this global. Each call to count_calls
// overwrites it, so the table saved last is the one that gets forwarded to.
KelvaneHostTable g_real{};

// Wraps eleven host entries: the widget setters and the update pair. Each wrapper bumps its key in
// g_calls and then forwards the same arguments to the saved original, so tests can count exactly
// how many writes reached the host. It is used as a plug-in's adjust_table hook, so the plug-in
// only ever sees the wrapped table.
void count_calls(KelvaneHostTable& t) {
    // Copied before any entry is replaced; otherwise the wrappers would forward to themselves.
    g_real = t;
    // The comma operator counts first and then forwards, all in one expression inside the
    // captureless lambda.
    t.set_text = [](KelvaneHost* h, WidgetHandle w, const char* s) { ++g_calls["set_text"], g_real.set_text(h, w, s); };
    t.set_value = [](KelvaneHost* h, WidgetHandle w, float v) { ++g_calls["set_value"], g_real.set_value(h, w, v); };
    t.set_checked = [](KelvaneHost* h, WidgetHandle w, int32_t c) {
        ++g_calls["set_checked"], g_real.set_checked(h, w, c);
    };
    t.set_visibility = [](KelvaneHost* h, WidgetHandle w, int32_t m) {
        ++g_calls["set_visibility"], g_real.set_visibility(h, w, m);
    };
    t.set_text_color = [](KelvaneHost* h, WidgetHandle w, uint32_t c) {
        ++g_calls["set_text_color"], g_real.set_text_color(h, w, c);
    };
    t.set_items = [](KelvaneHost* h, WidgetHandle w, const char* const* i, int32_t n) {
        ++g_calls["set_items"], g_real.set_items(h, w, i, n);
    };
    t.set_selected_index = [](KelvaneHost* h, WidgetHandle w, int32_t i) {
        ++g_calls["set_selected_index"], g_real.set_selected_index(h, w, i);
    };
    t.set_list_rows = [](KelvaneHost* h, WidgetHandle w, const ListRow* r, int32_t n) {
        ++g_calls["set_list_rows"], g_real.set_list_rows(h, w, r, n);
    };
    t.set_list_selection = [](KelvaneHost* h, WidgetHandle w, int32_t r) {
        ++g_calls["set_list_selection"], g_real.set_list_selection(h, w, r);
    };
    // The update pair is counted under the short keys "begin" and "end", which the bracket tests
    // read.
    t.begin_panel_update = [](KelvaneHost* h, int32_t p) { ++g_calls["begin"], g_real.begin_panel_update(h, p); };
    t.end_panel_update = [](KelvaneHost* h, int32_t p) { ++g_calls["end"], g_real.end_panel_update(h, p); };
}

// An in-process plug-in that only lends its host object to the kit.
const PluginDescriptor kLender = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

class PanelKitTest : public devhost::testing::DevhostTest {
protected:
    // g_calls is global and outlives a test, so it is emptied here to keep each test's counts its
    // own.
    void SetUp() override { g_calls.clear(); }

    // The first call registers the lender under the name "kit" with the counting table and wraps
    // its host object in a Logger. Later calls return that same Logger, so every panel in a test
    // shares one plug-in. errors() relies on the "kit" name.
    Logger& log() {
        if (!log_) {
            devhost::PluginOptions o;
            o.name = "kit";
            o.adjust_table = count_calls;
            log_ = std::make_unique<Logger>(host().roster().add(&kLender, o)->host_object(), "kit");
        }
        return *log_;
    }
    // Uses right-hand placement with 0.3 and title "Kit". The check is non-fatal, so a refused
    // panel is still returned and the test carries on.
    std::unique_ptr<HostPanel> open_panel() {
        auto panel = std::make_unique<HostPanel>(log(), PanelPlacement{"right", 0.3f, "Kit"});
        EXPECT_TRUE(panel->created());
        return panel;
    }
    // Puts `child` under a fresh column as the panel's root.
    void show(HostPanel& panel, std::vector<WidgetHandle> children) {
        // Children are added in the given order before set_root, so the root arrives already
        // filled.
        const WidgetHandle column = panel.host().create_column(0.0f);
        for (WidgetHandle child : children) panel.host().add_child(column, child);
        panel.set_root(column);
    }
    const devhost::Widget& w(WidgetHandle h) { return *host().service<WidgetTree>().find(h); }
    // Collects the error-level lines logged under the "kit" source, in the order they were logged.
    // Other plug-ins' lines and lower levels are skipped.
    std::vector<std::string> errors() {
        std::vector<std::string> out;
        for (const devhost::LogLine& l : host().service<LogBook>().lines()) {
            if (l.source == "kit" && l.level == devhost::LogLevel::error) out.push_back(l.message);
        }
        return out;
    }

private:
    std::unique_ptr<Logger> log_;
};

// Each writer call returns whether it reached the host. A write that repeats what the writer last
// sent must neither return true nor touch the host entry.
TEST_F(PanelKitTest, OnlyChangedContentReachesTheHost) {
    auto panel = open_panel();
    const HostApi& host_api = panel->host();
    const WidgetHandle label = host_api.create_label("start", 0);
    const WidgetHandle slider = host_api.create_slider(0.0f, 1.0f, 0.0f, 0.1f);
    const WidgetHandle box = host_api.create_checkbox("box", 0);
    const WidgetHandle menu = host_api.create_dropdown();
    const WidgetHandle list = host_api.create_list();
    show(*panel, {label, slider, box, menu, list});
    WidgetWriter& writer = panel->writer();
    const std::vector<std::string> items = {"a", "b"};
    const std::vector<PanelRow> rows = {{"1", "one", std::nullopt, "ON", 0, 1}, {"2", "two", "m", std::nullopt, 0, 1}};
    std::vector<PanelRow> changed_rows = rows;
    // Only the second row's badge differs, going from none to "OFF". A single changed field in one
    // row must still count as a change.
    changed_rows[1].badge = "OFF";

    // A description of one write. The fields are a trace label, the write itself, the g_calls key
    // it should bump, and whether it should reach the host.
    struct Step {
        const char* what;
        std::function<bool()> write;
        const char* entry;
        bool writes;
    };
    // Order matters here: each "same" step repeats the step before it. "still hidden" follows
    // visible(false) with visibility(kWidgetHidden), so both setters compare against one
    // remembered visibility. kNoWidget is never written.
    const Step steps[] = {
        {"text", [&] { return writer.text(label, "one"); }, "set_text", true},
        {"same text", [&] { return writer.text(label, "one"); }, "set_text", false},
        {"other text", [&] { return writer.text(label, "two"); }, "set_text", true},
        {"value", [&] { return writer.value(slider, 0.5f); }, "set_value", true},
        {"same value", [&] { return writer.value(slider, 0.5f); }, "set_value", false},
        {"checked", [&] { return writer.checked(box, true); }, "set_checked", true},
        {"same checked", [&] { return writer.checked(box, true); }, "set_checked", false},
        {"hidden", [&] { return writer.visible(label, false); }, "set_visibility", true},
        {"still hidden", [&] { return writer.visibility(label, kWidgetHidden); }, "set_visibility", false},
        {"colour", [&] { return writer.text_color(label, 0x112233FFu); }, "set_text_color", true},
        {"same colour", [&] { return writer.text_color(label, 0x112233FFu); }, "set_text_color", false},
        {"items", [&] { return writer.items(menu, items); }, "set_items", true},
        {"same items", [&] { return writer.items(menu, items); }, "set_items", false},
        {"selected", [&] { return writer.selected_index(menu, 1); }, "set_selected_index", true},
        {"same selected", [&] { return writer.selected_index(menu, 1); }, "set_selected_index", false},
        {"rows", [&] { return writer.list_rows(list, rows); }, "set_list_rows", true},
        {"same rows", [&] { return writer.list_rows(list, rows); }, "set_list_rows", false},
        {"a badge changed", [&] { return writer.list_rows(list, changed_rows); }, "set_list_rows", true},
        {"selection", [&] { return writer.list_selection(list, 0); }, "set_list_selection", true},
        {"same selection", [&] { return writer.list_selection(list, 0); }, "set_list_selection", false},
        {"no widget", [&] { return writer.text(kNoWidget, "x"); }, "set_text", false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // operator[] makes a missing key 0, so an entry never called starts from 0.
        const int before = g_calls[s.entry];
        EXPECT_EQ(s.write(), s.writes);
        // The count rises by exactly one for a write and by zero otherwise, so a skipped write is
        // proven not to reach the host.
        EXPECT_EQ(g_calls[s.entry], before + (s.writes ? 1 : 0));
    }
    // The host holds the last value actually written, e.g. "two" from the "other text" step.
    EXPECT_EQ(w(label).text, "two");
    EXPECT_FLOAT_EQ(w(slider).value, 0.5f);
    EXPECT_EQ(w(list).list_rows.at(1).badge, "OFF");
    // Row 0 was written with no meta, and the host keeps that as absent rather than as empty text.
    EXPECT_EQ(w(list).list_rows.at(0).meta, std::nullopt);
    EXPECT_EQ(w(menu).selected_index, 1);

    // New content may move the host's selection, so the selection is written again.
    EXPECT_TRUE(writer.items(menu, std::vector<std::string>{"only"}));
    // Index 1 equals the last index written, yet it goes out again because the items just changed.
    EXPECT_TRUE(writer.selected_index(menu, 1));
    // rows differs from the last written changed_rows, so this is a real change in any case.
    EXPECT_TRUE(writer.list_rows(list, rows));
    // Row 0 is the same selection as before, but it is written again because the rows were just
    // replaced.
    EXPECT_TRUE(writer.list_selection(list, 0));
    // A forgotten widget is written again.
    writer.forget(label);
    // "two" is what the label already shows; after forget the writer has no record of it, so the
    // write goes out.
    EXPECT_TRUE(writer.text(label, "two"));
}

// shows_text and shows_value tell the writer what a widget displays after the user changed it.
// Later writes then compare against the user's value rather than the last one the plug-in wrote.
TEST_F(PanelKitTest, WhatTheUserChangedIsComparedAgainst) {
    auto panel = open_panel();
    const WidgetHandle input = panel->host().create_text_input("type");
    const WidgetHandle slider = panel->host().create_slider(0.0f, 10.0f, 0.0f, 1.0f);
    show(*panel, {input, slider});
    WidgetWriter& writer = panel->writer();
    // The callbacks feed user edits back into the writer. Without them the writer would still
    // remember "" and 0.
    panel->callbacks().on_text(input, [&](std::string_view text) { writer.shows_text(input, text); });
    panel->callbacks().on_value(slider, [&](float value) { writer.shows_value(slider, value); });
    // These first writes set what the writer remembers: "" for the input and 0 for the slider.
    EXPECT_TRUE(writer.text(input, ""));
    EXPECT_TRUE(writer.value(slider, 0.0f));

    ASSERT_TRUE(user().replace_text(input, "typed"));
    ASSERT_TRUE(user().slide(slider, 4.0f));
    EXPECT_FALSE(writer.text(input, "typed")) << "the input shows it already";
    EXPECT_FALSE(writer.value(slider, 4.0f));
    // "" equals the first write, but the remembered text is now "typed", so this write is a change
    // and does reach the host.
    EXPECT_TRUE(writer.text(input, "")) << "clearing what the user typed is a change";
    EXPECT_EQ(w(input).text, "");
}

TEST_F(PanelKitTest, CallbacksGoWithTheirPanel) {
    // Each copy of the shared_ptr held by a stored closure raises use_count, which shows whether
    // the closure is still alive.
    auto witness = std::make_shared<int>(0);
    auto panel = open_panel();
    const WidgetHandle button = panel->host().create_button("Go", 0);
    show(*panel, {button});
    panel->callbacks().on_click(button, [witness] { ++*witness; });
    ASSERT_TRUE(user().click(button));
    EXPECT_EQ(*witness, 1);
    // The test's witness plus the copy inside the stored click closure makes two.
    EXPECT_EQ(witness.use_count(), 2) << "the table holds the closure";

    // The id is read before the reset, while the panel still exists, for the registry lookup
    // below.
    const int32_t id = panel->id();
    panel.reset();
    EXPECT_EQ(witness.use_count(), 1) << "the closure went with the panel";
    const devhost::Panel* gone = host().service<PanelRegistry>().panel(id);
    // The registry may either drop the panel or keep it marked closed; both show the host panel
    // was taken down.
    EXPECT_TRUE(gone == nullptr || !gone->open) << "the host panel went first";
    // The button belonged to the closed panel, so the click finds nothing and the witness stays 1.
    EXPECT_FALSE(user().click(button));
    EXPECT_EQ(*witness, 1);
}

TEST_F(PanelKitTest, WithdrawnPanelHandlersLeaveTheHostAndTheWidgetCallbacksStay) {
    auto panel = open_panel();
    const WidgetHandle button = panel->host().create_button("Go", 0);
    show(*panel, {button});
    auto witness = std::make_shared<int>(0);
    int keys_seen = 0;
    int resets = 0;
    int clicks = 0;
    CallbackTable& table = panel->callbacks();
    // The handler returns true on every press, since keys_seen is at least 1 after the increment,
    // so each delivered key is consumed. The three panel handlers each hold a witness copy, while
    // the click closure holds none.
    ASSERT_TRUE(table.on_key(panel->id(), [&keys_seen, witness](const KeyPress&) { return ++keys_seen > 0; }));
    ASSERT_TRUE(table.on_focus(panel->id(), [witness](bool) {}));
    ASSERT_TRUE(table.on_context_reset(panel->id(), [&resets, witness] { ++resets; }));
    ASSERT_TRUE(table.on_click(button, [&clicks] { ++clicks; }));
    // Focus is given to the panel first, so the key presses below are delivered to it.
    ASSERT_TRUE(user().focus_panel(panel->id()));
    const std::string consumed = "consumed by the plug-in";
    EXPECT_EQ(user().press_key(panel->id(), keys::kSpace).note, consumed);
    // Replacing the GL context makes the host call the context-reset handler once.
    ASSERT_TRUE(host().gl().replace());
    EXPECT_EQ(resets, 1);

    // Removes the key, focus and context-reset handlers from both the table and the host, and
    // leaves widget callbacks registered.
    table.withdraw_panel_handlers();
    EXPECT_EQ(table.size(), 1u) << "only the click callback is left";
    // Only the test's own witness is left, so all three handler closures were destroyed.
    EXPECT_EQ(witness.use_count(), 1) << "the handlers' closures are gone";
    // keys_seen stays 1 below, which shows the host did not call the key handler at all.
    EXPECT_NE(user().press_key(panel->id(), keys::kSpace).note, consumed) << "the host no longer asks the plug-in";
    EXPECT_EQ(keys_seen, 1);
    ASSERT_TRUE(host().gl().replace());
    EXPECT_EQ(resets, 1);
    ASSERT_TRUE(user().click(button));
    EXPECT_EQ(clicks, 1);

    // With no panel handlers left this is a no-op, and the click callback survives a second
    // withdraw.
    table.withdraw_panel_handlers();  // nothing left to withdraw
    EXPECT_EQ(table.size(), 1u);
}

TEST_F(PanelKitTest, ARebuiltPartHasATableOfItsOwn) {
    auto panel = open_panel();
    const WidgetHandle box = panel->host().create_column(0.0f);
    show(*panel, {box});
    // A second table on the same host and log, separate from the panel's own. Clearing it drops
    // only the callbacks of the part it built.
    CallbackTable part(panel->host(), panel->log());
    int clicks = 0;
    auto build = [&] {
        const WidgetHandle b = panel->host().create_button("Row", 0);
        part.on_click(b, [&clicks] { ++clicks; });
        panel->host().add_child(box, b);
        return b;
    };
    const WidgetHandle first = build();
    // Children are cleared before the part's callbacks so the old button is gone from the host.
    // part.clear() then drops its closure, leaving one entry after the rebuild.
    panel->host().clear_children(box);
    part.clear();
    const WidgetHandle second = build();
    EXPECT_EQ(part.size(), 1u);
    EXPECT_FALSE(user().click(first));
    ASSERT_TRUE(user().click(second));
    EXPECT_EQ(clicks, 1);
}

// A thrown exception is caught at the callback boundary and logged as an error. std::exception's
// what() text follows "stopped: ", and the host keeps running.
TEST_F(PanelKitTest, ACallbackThatThrowsIsLoggedAndContained) {
    auto panel = open_panel();
    const WidgetHandle button = panel->host().create_button("Boom", 0);
    const WidgetHandle input = panel->host().create_text_input("type");
    show(*panel, {button, input});
    panel->callbacks().on_click(button, [] { throw std::runtime_error("boom"); });
    panel->callbacks().on_text(input, [](std::string_view) { throw std::bad_alloc(); });
    ASSERT_TRUE(user().click(button));
    ASSERT_TRUE(user().replace_text(input, "x"));
    // The errors appear in the order the callbacks ran: the click first, then the text edit.
    EXPECT_EQ(errors(),
              (std::vector<std::string>{"a click callback stopped: boom", "a text callback stopped: std::bad_alloc"}));
    // Running a frame afterwards shows the host still works. The fixture fails on any host fault.
    host().frames().run(1.0 / 60);
}

// PanelUpdate is a scope guard. Nested guards begin once on the host and end only when the
// outermost one is destroyed.
TEST_F(PanelKitTest, TheBracketNestsAndEndsAlsoOnAnException) {
    auto panel = open_panel();
    {
        PanelUpdate outer = panel->update();
        PanelUpdate inner = panel->update();
        // Two guards are alive but the host saw one begin.
        EXPECT_EQ(g_calls["begin"], 1);
    }
    // Both guards are gone, and end ran once for the pair.
    EXPECT_EQ(g_calls["end"], 1);

    auto rebuild = [&] {
        PanelUpdate outer = panel->update();
        PanelUpdate inner = panel->update();
        // Unwinding destroys the inner guard and then the outer one, so the host's end still runs.
        throw std::runtime_error("half built");
    };
    EXPECT_THROW(rebuild(), std::runtime_error);
    EXPECT_EQ(g_calls["begin"], 2);
    EXPECT_EQ(g_calls["end"], 2);
    // The host panel is out of its update state, so later updates start clean.
    EXPECT_FALSE(host().service<PanelRegistry>().panel(panel->id())->in_update);
    // The stand-in host faults an unbalanced pair; the fixture fails on any fault.
}

TEST_F(PanelKitTest, APanelTheHostRefusedBracketsNothing) {
    devhost::PluginOptions o;
    o.name = "refused";
    // Counts calls like the other tests, then makes panel creation fail by having
    // create_widget_panel answer -7.
    o.adjust_table = [](KelvaneHostTable& t) {
        count_calls(t);
        t.create_widget_panel = [](KelvaneHost*, const char*, float, const char*) { return -7; };
    };
    Logger log(host().roster().add(&kLender, o)->host_object(), "refused");
    HostPanel panel(log, {"tab", 0.5f, "Refused"});
    EXPECT_FALSE(panel.created());
    // The panel reports -1 instead of the host's -7 answer.
    EXPECT_EQ(panel.id(), -1);
    { PanelUpdate batch = panel.update(); }
    EXPECT_EQ(g_calls["begin"], 0);
    EXPECT_FALSE(panel.open_on_host());
}

enum class Action { play, search, next };

TEST_F(PanelKitTest, KeysDispatchThroughTheMap) {
    // Each entry binds a key plus its exact modifiers to an action.
    const KeyMap<Action> map = {
        {{keys::kSpace}, Action::play},
        {{keys::kK, keys::kControl}, Action::search},
        {{keys::kRight, keys::kShift}, Action::next},
    };
    struct Case {
        const char* what;
        KeyPress press;
        std::optional<Action> want;
    };
    // Press and repeat both match, while release never does. Caps lock alongside control still
    // matches ctrl+k, whereas an extra shift breaks it.
    const Case cases[] = {
        {"space", {keys::kSpace, 0, keys::kPress, 0}, Action::play},
        {"space repeated", {keys::kSpace, 0, keys::kRepeat, 0}, Action::play},
        {"space released", {keys::kSpace, 0, keys::kRelease, 0}, std::nullopt},
        {"ctrl+k with caps lock", {keys::kK, 0, keys::kPress, keys::kControl | keys::kCapsLock}, Action::search},
        {"k alone", {keys::kK, 0, keys::kPress, 0}, std::nullopt},
        {"ctrl+shift+k", {keys::kK, 0, keys::kPress, keys::kControl | keys::kShift}, std::nullopt},
        {"shift+right", {keys::kRight, 0, keys::kPress, keys::kShift}, Action::next},
        {"unbound", {keys::kEnter, 0, keys::kPress, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(map.find(c.press), c.want);
    }

    auto panel = open_panel();
    show(*panel, {panel->host().create_label("keys", 0)});
    std::vector<Action> ran;
    // key_handler looks a press up in the map, runs the action on a hit, and reports whether the
    // press was consumed. An unbound key is left to the host.
    panel->callbacks().on_key(panel->id(), key_handler(map, [&](Action a) { ran.push_back(a); }));
    ASSERT_TRUE(user().focus_panel(panel->id()));
    const std::string consumed = "consumed by the plug-in";
    EXPECT_EQ(user().press_key(panel->id(), keys::kK, keys::kControl).note, consumed);
    EXPECT_NE(user().press_key(panel->id(), keys::kEnter).note, consumed) << "left to the host";
    EXPECT_EQ(user().press_key(panel->id(), keys::kSpace).note, consumed);
    // Only the two bound presses ran, in the order they were pressed.
    EXPECT_EQ(ran, (std::vector<Action>{Action::search, Action::play}));
}

TEST_F(PanelKitTest, AChordThatAllowsExtraModifiersStillNeedsItsOwn) {
    // The third field lets a chord accept modifiers beyond its own, but its own modifiers must
    // still be held.
    const KeyMap<Action> map = {
        {{keys::kK, keys::kControl, true}, Action::search},
        {{keys::kEnter, 0, true}, Action::play},
        {{keys::kK, 0}, Action::next},
    };
    struct ExtraModsCase {
        const char* what;
        KeyPress press;
        std::optional<Action> want;
    };
    // shift+k misses search, which needs control, and misses the exact k binding, which refuses
    // the shift. k alone skips search and lands on the exact binding. Num lock is passed over like
    // caps lock.
    const ExtraModsCase cases[] = {
        {"ctrl+k", {keys::kK, 0, keys::kPress, keys::kControl}, Action::search},
        {"ctrl+shift+k", {keys::kK, 0, keys::kPress, keys::kControl | keys::kShift}, Action::search},
        {"ctrl+alt+k with num lock",
         {keys::kK, 0, keys::kPress, keys::kControl | keys::kAlt | keys::kNumLock},
         Action::search},
        {"k alone falls to the exact binding", {keys::kK, 0, keys::kPress, 0}, Action::next},
        {"shift+k misses both", {keys::kK, 0, keys::kPress, keys::kShift}, std::nullopt},
        {"enter", {keys::kEnter, 0, keys::kPress, 0}, Action::play},
        {"shift+enter", {keys::kEnter, 0, keys::kPress, keys::kShift}, Action::play},
        {"ctrl+enter repeated", {keys::kEnter, 0, keys::kRepeat, keys::kControl}, Action::play},
        {"enter released", {keys::kEnter, 0, keys::kRelease, keys::kShift}, std::nullopt},
    };
    for (const ExtraModsCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(map.find(c.press), c.want);
    }
}

// A dialog on hosts that offer everything, cannot tell whether it is open, or
// have no dialogs: one rule for what the host's answer means, and the host
// dialog destroyed exactly once.
struct DialogCase {
    const char* name;
    // Indices of host-table entries blanked before the plug-in receives the table.
    std::vector<size_t> nulled;  // host entries the plug-in does not get
    bool created;
    DialogStatus shown;        // right after it was shown
    DialogStatus user_closed;  // after the user closed it
};

// Parameterised over DialogCase. Each test registers its own "dialogs" plug-in with the case's
// entries blanked.
class HostDialogTest : public devhost::testing::DevhostTest, public testing::WithParamInterface<DialogCase> {
protected:
    Logger lender(std::vector<size_t> nulled) {
        devhost::PluginOptions o;
        o.name = "dialogs";
        o.adjust_table = [nulled](KelvaneHostTable& t) {
            // null_table_entry reports whether it could blank the index. A false result fails the
            // test instead of silently testing a full host.
            for (size_t entry : nulled) EXPECT_TRUE(devhost::null_table_entry(t, entry)) << entry;
        };
        return Logger(host().roster().add(&kLender, o)->host_object(), "dialogs");
    }
};

TEST_P(HostDialogTest, AnswerMeansOneThingAndTheDialogGoesOnce) {
    const DialogCase& c = GetParam();
    // The block below scopes the dialog, so its destructor runs before the checks after it.
    const Logger log = lender(c.nulled);
    int32_t id = -1;
    {
        HostDialog dialog(log, {"Question", 300, 200});
        ASSERT_EQ(dialog.created(), c.created);
        id = dialog.id();
        // The dialog is cleared before the new root is set.
        dialog.clear();
        const WidgetHandle column = log.host().create_column(4.0f);
        log.host().add_child(column, log.host().create_label("Go on?", 0));
        dialog.set_root(column);
        dialog.show();
        EXPECT_EQ(dialog.status(), c.shown);
        // A dialog that was never created cannot be closed by the user, so this part only runs for
        // created dialogs.
        if (c.created) {
            ASSERT_TRUE(user().close_dialog(id));
            EXPECT_EQ(dialog.status(), c.user_closed);
            // The user closing it does not destroy the host dialog; only the plug-in's close()
            // below does.
            EXPECT_FALSE(host().service<PanelRegistry>().dialog_destroyed(id));
            dialog.close();
            EXPECT_TRUE(host().service<PanelRegistry>().dialog_destroyed(id));
            EXPECT_EQ(dialog.status(), DialogStatus::dismissed);
        }
    }
    if (c.created) {
        // The destructor ran after close() and did not destroy a second time, which the zero fault
        // count below also guards.
        EXPECT_TRUE(host().service<PanelRegistry>().dialog_destroyed(id));
    }
    // No dialog is left in the registry in any of the cases.
    EXPECT_TRUE(host().service<PanelRegistry>().dialogs().empty());
    // Nothing was asked of a dialog after it was destroyed.
    EXPECT_EQ(host().faults().count(), 0u);
}

const DialogCase kDialogCases[] = {
    {"full_host", {}, true, DialogStatus::open, DialogStatus::dismissed},
    // A host that cannot tell keeps the dialog up until the plug-in closes it.
    {"no_is_dialog_open", {270}, true, DialogStatus::open, DialogStatus::open},
    {"no_create_dialog", {268}, false, DialogStatus::dismissed, DialogStatus::dismissed},
};

// The generator uses each case's name as the instance suffix, e.g.
// Hosts/HostDialogTest.AnswerMeansOneThingAndTheDialogGoesOnce/full_host.
INSTANTIATE_TEST_SUITE_P(Hosts, HostDialogTest, testing::ValuesIn(kDialogCases),
                         [](const testing::TestParamInfo<DialogCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// close() from inside the dialog's own click callback must not destroy the closure that is
// running.
TEST_F(PanelKitTest, ADialogButtonMayCloseItsOwnDialog) {
    HostDialog dialog(log(), {"Question", 300, 200});
    ASSERT_TRUE(dialog.created());
    const WidgetHandle column = dialog.host().create_column(4.0f);
    const WidgetHandle ok = dialog.host().create_button("OK", 0);
    int after_close = 0;
    dialog.callbacks().on_click(ok, [&] {
        dialog.close();
        ++after_close;  // still running, with its closure intact
    });
    dialog.host().add_child(column, ok);
    dialog.set_root(column);
    dialog.show();
    ASSERT_TRUE(user().click(ok));
    EXPECT_EQ(after_close, 1);
    // The dialog is destroyed on the host, and the object reports it closed.
    EXPECT_TRUE(host().service<PanelRegistry>().dialog_destroyed(dialog.id()));
    EXPECT_FALSE(dialog.is_open());
}

}  // namespace
}  // namespace kelvane
