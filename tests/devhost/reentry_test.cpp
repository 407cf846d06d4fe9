// Plug-in callbacks that remove, hide or destroy what the host was working
// on while it called them: the host must neither touch what is gone nor fire
// anything more on it.
#include <gmock/gmock.h>

#include "devhost/base/key_chord.h"
#include "devhost/host_fixture.h"

namespace kelvane::devhost::testing {
namespace {

using ::testing::ElementsAre;

KelvaneHost* g_host = nullptr;
WidgetHandle g_target = 0;  // what a callback below removes or hides
int32_t g_panel = -1;       // what a handler below destroys
std::vector<std::string> g_handler_calls;

// Select callbacks get no host argument, so this one reaches the host through g_host; emptying
// g_target can remove the very list whose selection is being reported.
void clear_target(int32_t index, int32_t, void*) {
    g_handler_calls.push_back("select " + std::to_string(index));
    g_host->table->clear_children(g_host, g_target);
}
void record_activate(int32_t index, int32_t, void*) {
    g_handler_calls.push_back("activate " + std::to_string(index));
}
// Focus handlers get the host, the panel id and whether the panel gained focus; only a gain
// empties g_target, so a later blur of the same panel does nothing but record itself.
void clear_target_on_focus(KelvaneHost* h, int32_t, int32_t focused, void*) {
    g_handler_calls.push_back("focus " + std::to_string(focused));
    if (focused) h->table->clear_children(h, g_target);
}
void hide_target_on_focus(KelvaneHost* h, int32_t, int32_t focused, void*) {
    g_handler_calls.push_back("focus " + std::to_string(focused));
    if (focused) h->table->set_visibility(h, g_target, 2);
}
// Destroys the panel whose own handler is running, and only when it loses focus, so the host is
// still inside its blur notification when the panel goes.
void destroy_panel_on_blur(KelvaneHost* h, int32_t panel, int32_t focused, void*) {
    g_handler_calls.push_back("focus " + std::to_string(panel) + " " + std::to_string(focused));
    if (!focused) h->table->destroy_panel(h, panel);
}
// Context-reset handler that destroys g_panel, a different panel whose reset may still be pending
// in the same pass.
void destroy_other_panel(int32_t panel, void*) {
    g_handler_calls.push_back("reset " + std::to_string(panel));
    g_host->table->destroy_panel(g_host, g_panel);
}
void record_reset(int32_t panel, void*) {
    g_handler_calls.push_back("reset " + std::to_string(panel));
}
void record_reentry_click(void*) {
    g_handler_calls.push_back("click");
}
// Runs on the first typed character, so every character after it meets a target the plug-in has
// already changed.
void hide_target_on_text(const char* text, void*) {
    g_handler_calls.push_back(std::string("text ") + (text ? text : "(null)"));
    g_host->table->set_visibility(g_host, g_target, 2);
}

class ReentryTest : public DevhostTest {
protected:
    // Each test starts with an empty call record and one plug-in, and every table call below goes
    // through that plug-in's host object; g_target and g_panel are not reset here, so each test
    // sets them before it acts.
    void SetUp() override {
        g_handler_calls.clear();
        PluginOptions o;
        o.name = "alpha";
        Plugin* p = host().roster().add(&kNoCallbacks, o);
        // An ASSERT in SetUp ends the test before g_host or t is used as null.
        ASSERT_NE(p, nullptr);
        g_host = p->host_object();
        t = g_host->table;
    }
    // A panel whose root is a column; returns the panel id.
    int32_t panel_with_column(WidgetHandle* column) {
        int32_t panel = t->create_widget_panel(g_host, "right", 0.5f, "P");
        *column = t->create_column(g_host, 0);
        t->set_panel_root(g_host, panel, *column);
        return panel;
    }
    // Returns the child so that creating and attaching a widget fit in one expression.
    WidgetHandle add(WidgetHandle parent, WidgetHandle child) {
        t->add_child(g_host, parent, child);
        return child;
    }
    const KelvaneHostTable* t = nullptr;
};

TEST_F(ReentryTest, ActivatingARowWhoseSelectionRebuildsThePanel) {
    WidgetHandle column = 0;
    panel_with_column(&column);
    WidgetHandle list = add(column, t->create_list(g_host));
    const ListRow rows[] = {{"a", "", nullptr, nullptr, 0, 1, 0, 0}, {"b", "", nullptr, nullptr, 0, 1, 0, 0}};
    t->set_list_rows(g_host, list, rows, 2);
    t->set_select_callback(g_host, list, clear_target, nullptr);
    t->set_activate_callback(g_host, list, record_activate, nullptr);
    // The select callback empties the panel's root column, which removes the list itself.
    g_target = column;
    // Activating row 1 selects it first; the select callback then removes the list, so the host
    // must skip the activation yet still report success.
    ActionResult r = user().activate(list, 1);
    EXPECT_TRUE(r) << r.error;
    EXPECT_THAT(g_handler_calls, ElementsAre("select 1"));  // the list went with the rebuild: no activation
}

TEST_F(ReentryTest, AFocusHandlerThatRemovesOrHidesTheClickedButtonStopsTheClick) {
    struct Case {
        PanelFocusCallback handler;
        bool hides;  // else it empties the panel
        const char* error;
    };
    // Each pass builds fresh panels; g_target names the second column when the handler empties it
    // and the button when the handler hides it.
    for (Case c : {Case{clear_target_on_focus, false, "no widget"}, Case{hide_target_on_focus, true, "is not shown"}}) {
        WidgetHandle first = 0, second = 0;
        panel_with_column(&first);
        WidgetHandle one = add(first, t->create_button(g_host, "one", 0));
        int32_t other = panel_with_column(&second);
        WidgetHandle button = add(second, t->create_button(g_host, "two", 0));
        t->set_click_callback(g_host, button, record_reentry_click, nullptr);
        ASSERT_TRUE(user().focus(one));
        t->set_panel_focus_handler(g_host, other, c.handler, nullptr);
        // Drops calls left from the previous pass, such as its panel's blur when `one` takes
        // focus.
        g_handler_calls.clear();
        g_target = c.hides ? button : second;
        // The focus moves to the second panel first, and its handler changes it.
        ActionResult r = user().click(button);
        EXPECT_FALSE(r);
        EXPECT_THAT(r.error, ::testing::HasSubstr(c.error));
        EXPECT_THAT(g_handler_calls, ElementsAre("focus 1"));
        // The click fails before the button gains focus, so the panel keeps no focused widget.
        EXPECT_EQ(host().service<PanelRegistry>().panel(other)->focused_widget, 0u);
    }
}

TEST_F(ReentryTest, TypingStopsWhenTheInputIsHidden) {
    WidgetHandle column = 0;
    panel_with_column(&column);
    WidgetHandle input = add(column, t->create_text_input(g_host, "in"));
    t->set_text_callback(g_host, input, hide_target_on_text, nullptr);
    g_target = input;
    // The callback hides the input after the first character, so "b" and "c" are never delivered
    // and the whole action fails.
    ActionResult r = user().type_text(input, "abc");
    EXPECT_FALSE(r);
    EXPECT_THAT(g_handler_calls, ElementsAre("text a"));
}

TEST_F(ReentryTest, ClosingAPanelWhoseFocusHandlerDestroysIt) {
    WidgetHandle column = 0;
    int32_t panel = panel_with_column(&column);
    t->set_panel_focus_handler(g_host, panel, destroy_panel_on_blur, nullptr);
    // A newly created panel starts focused, so closing it is what fires the blur.
    ASSERT_EQ(t->is_panel_focused(g_host, panel), 1);
    EXPECT_TRUE(user().close_panel(panel));
    // Panel id 0 and focused 0: the single blur ran, and nothing fired on the panel after the
    // handler destroyed it.
    EXPECT_THAT(g_handler_calls, ElementsAre("focus 0 0"));
    EXPECT_EQ(host().service<PanelRegistry>().panel(panel), nullptr);
}

TEST_F(ReentryTest, AContextResetHandlerThatDestroysAnotherPanel) {
    WidgetHandle c0 = 0, c1 = 0;
    int32_t first = panel_with_column(&c0);
    int32_t second = panel_with_column(&c1);
    t->set_panel_context_reset_handler(g_host, first, destroy_other_panel, nullptr);
    t->set_panel_context_reset_handler(g_host, second, record_reset, nullptr);
    g_panel = second;
    std::string error;
    // Replacing the GL context runs every panel's reset handler; "reset 0" alone shows panel 0 was
    // reset first and the panel it destroyed was skipped.
    ASSERT_TRUE(host().gl().replace(&error)) << error;
    EXPECT_THAT(g_handler_calls, ElementsAre("reset 0"));  // the destroyed panel hears nothing
}

TEST_F(ReentryTest, ArrowKeysFromASelectionThePlugInSetOutOfRange) {
    WidgetHandle column = 0;
    int32_t panel = panel_with_column(&column);
    WidgetHandle list = add(column, t->create_list(g_host));
    const ListRow rows[] = {{"a", "", nullptr, nullptr, 0, 1, 0, 0}, {"b", "", nullptr, nullptr, 0, 1, 0, 0}};
    t->set_list_rows(g_host, list, rows, 2);
    ASSERT_TRUE(user().focus(list));
    struct Case {
        int32_t selection;
        int32_t key;
        int32_t after;
    };
    // Selections past either end are clamped before the step: INT32_MAX down stays on the last row
    // (1), INT32_MIN up stays on row 0, -1 down lands on row 0, and 7 up ends on row 1, with no
    // overflow from adding or subtracting one at the extremes.
    for (Case c :
         {Case{INT32_MAX, kKeyDown, 1}, Case{INT32_MIN, kKeyUp, 0}, Case{-1, kKeyDown, 0}, Case{7, kKeyUp, 1}}) {
        // Each case sets its own selection first, so the cases do not depend on one another.
        t->set_list_selection(g_host, list, c.selection);
        ASSERT_TRUE(user().press_key(panel, c.key)) << c.selection;
        EXPECT_EQ(host().service<WidgetTree>().find(list)->list_selection, c.after) << c.selection;
    }
}

}  // namespace
}  // namespace kelvane::devhost::testing
