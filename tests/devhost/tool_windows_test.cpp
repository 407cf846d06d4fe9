// Tool windows: rows in the order they were added, sliders checked like widget
// sliders, the change callback as the terminal calls it, and the user closing one.
#include <gmock/gmock.h>

#include <clocale>
#include <string>
#include <vector>

#include "devhost/host_fixture.h"
#include "devhost/services/tool_windows.h"

namespace kelvane::devhost::testing {
namespace {

using ::testing::ElementsAre;

// One recorded call of the change callback. Key and value are copied into strings so they outlive
// the pointers the callback was handed, and a null pointer is kept as the text "(null)".
struct Change {
    KelvaneHost* host;
    int32_t window;
    std::string key;
    std::string value;
};
// A global because the callback is a plain function pointer that cannot capture anything. SetUp
// empties it, so each test sees only its own calls.
std::vector<Change> g_changes;

// Appends one call in arrival order. Null key or value is replaced before the string is built,
// because building a std::string from a null pointer is undefined.
void record_change(KelvaneHost* host, int32_t window, const char* key, const char* value) {
    g_changes.push_back({host, window, key ? key : "(null)", value ? value : "(null)"});
}

// A callback that destroys the window it belongs to.
void destroy_on_change(KelvaneHost* host, int32_t window, const char*, const char*) {
    // Destroys the window through the same host table a plug-in would use, while the host is still
    // inside move_slider.
    host->table->destroy_window(host, window);
}

// Adds two helpers to DevhostTest: one registers a bare plug-in and one reaches the ToolWindows
// service directly, the way the terminal would.
class ToolWindowsTest : public DevhostTest {
protected:
    // Clears the change log before each test.
    void SetUp() override { g_changes.clear(); }
    // Adds a plug-in named "windows_probe" with no callbacks to the roster and returns its host
    // object. The tests call the host table through that object, so every window belongs to that
    // plug-in.
    KelvaneHost* add() {
        PluginOptions o;
        o.name = "windows_probe";
        std::string error;
        Plugin* p = host().roster().add(&kNoCallbacks, o, &error);
        EXPECT_NE(p, nullptr) << error;
        return p->host_object();
    }
    // The host side of the windows: find, describe, move sliders and close them as the user would.
    ToolWindows& windows() { return host().service<ToolWindows>(); }
};

TEST_F(ToolWindowsTest, RowsSlidersAndTheChangeCallback) {
    KelvaneHost* h = add();
    const KelvaneHostTable& t = *h->table;
    // A non-negative id means the window was created. The later calls all take this id.
    int32_t w = t.create_window(h, "Shader Parameters", 300, 170, 1);
    ASSERT_GE(w, 0);
    t.window_add_label(h, w, "Bloom");
    t.window_add_separator(h, w);
    t.window_add_slider(h, w, "u_mix", "mix", 0.25f, 0.0f, 1.0f, 0.01f);
    // The start value 9 lies above the maximum 4, so describe shows the slider at 4.
    t.window_add_slider(h, w, "u_size", "size", 9.0f, 1.0f, 4.0f, 0.5f);  // shown inside its range
    t.set_window_change_callback(h, w, record_change, reinterpret_cast<void*>(0x1234));
    t.show_window(h, w);

    const ToolWindow* found = windows().find_open("Shader Parameters");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, w);
    EXPECT_EQ(found->width, 300);
    EXPECT_EQ(found->height, 170);
    // Rows come back in the order they were added. The step 0.01f prints as 0.00999999978 because
    // %.9g shows the float that is nearest to 0.01.
    EXPECT_THAT(windows().describe(w),
                ElementsAre("label \"Bloom\"", "separator", "slider u_mix \"mix\" 0.25 [0, 1] step 0.00999999978",
                            "slider u_size \"size\" 4 [1, 4] step 0.5"));

    // Snapped to the step, kept in the range, handed over as "%.9g" whatever the locale.
    const char* old_locale = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale may overwrite the text it returned on its next call, so the old name is copied
    // before the locale is changed.
    std::string saved = old_locale ? old_locale : "C";
    // If the system has no such locale the call fails and the "C" locale stays. The expectations
    // hold either way.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a comma locale when the system has one
    // 2.7 lies inside [1, 4] and is snapped to the step of 0.5, giving 2.5.
    EXPECT_TRUE(windows().move_slider(w, "u_size", 2.7f));
    // 0.1 is snapped to a whole number of 0.01f steps on u_mix. The result is printed as the float
    // it is, not rounded back to 0.1.
    EXPECT_TRUE(windows().move_slider(w, "u_mix", 0.1f));
    // -5 lies below the minimum 1, so it is clamped to 1 and handed over as "1".
    EXPECT_TRUE(windows().move_slider(w, "u_size", -5.0f));
    std::setlocale(LC_NUMERIC, saved.c_str());
    // Each successful move calls the callback once, in call order.
    ASSERT_EQ(g_changes.size(), 3u);
    EXPECT_EQ(g_changes[0].host, h);
    EXPECT_EQ(g_changes[0].window, w);
    EXPECT_EQ(g_changes[0].key, "u_size");
    EXPECT_EQ(g_changes[0].value, "2.5");
    EXPECT_EQ(g_changes[1].value, "0.099999994");  // ten steps of the float nearest 0.01
    EXPECT_EQ(g_changes[2].value, "1");
    // The stored value is the same clamped value that was handed to the callback.
    EXPECT_EQ(windows().window(w)->slider("u_size")->value, 1.0f);

    std::string error;
    // An unknown key and an unknown window id both return false and fill the error. Neither one
    // calls the callback, as the unchanged count below shows.
    EXPECT_FALSE(windows().move_slider(w, "u_none", 0.5f, &error));
    EXPECT_FALSE(windows().move_slider(w + 7, "u_mix", 0.5f, &error));
    EXPECT_EQ(g_changes.size(), 3u);
    // After destroy_window the id no longer resolves to a window.
    t.destroy_window(h, w);
    EXPECT_EQ(windows().window(w), nullptr);
}

// A window the user closed is no longer open and refuses slider moves. The plug-in's later
// destroy_window on it must not raise a fault.
TEST_F(ToolWindowsTest, AUserClosedWindowTakesNoMovesAndIsDestroyedQuietly) {
    KelvaneHost* h = add();
    const KelvaneHostTable& t = *h->table;
    int32_t w = t.create_window(h, "Tool", 200, 120, 1);
    t.window_add_slider(h, w, "u_a", "a", 0.5f, 0.0f, 1.0f, 0.1f);
    t.set_window_change_callback(h, w, record_change, nullptr);
    t.show_window(h, w);
    // The call succeeds on a shown window and leaves its id known, so destroy_window below still
    // finds it.
    EXPECT_TRUE(windows().close_by_user(w));
    EXPECT_EQ(windows().find_open("Tool"), nullptr);
    // The move is refused without calling the callback, which is why g_changes stays empty.
    EXPECT_FALSE(windows().move_slider(w, "u_a", 0.2f));
    EXPECT_TRUE(g_changes.empty());
    t.destroy_window(h, w);  // no fault
    EXPECT_EQ(windows().window(w), nullptr);
}

// The move still reports success even though the callback removed the window, and afterwards the
// id no longer resolves.
TEST_F(ToolWindowsTest, ACallbackMayDestroyItsOwnWindow) {
    KelvaneHost* h = add();
    const KelvaneHostTable& t = *h->table;
    int32_t w = t.create_window(h, "Tool", 200, 120, 1);
    t.window_add_slider(h, w, "u_a", "a", 0.5f, 0.0f, 1.0f, 0.1f);
    t.set_window_change_callback(h, w, destroy_on_change, nullptr);
    t.show_window(h, w);
    EXPECT_TRUE(windows().move_slider(w, "u_a", 0.2f));
    EXPECT_EQ(windows().window(w), nullptr);
}

// Each case misuses the host table once. expect_fault then checks that a fault was raised for the
// named operation and carries the given text.
TEST_F(ToolWindowsTest, MisuseIsAFault) {
    KelvaneHost* h = add();
    const KelvaneHostTable& t = *h->table;
    struct Case {
        const char* what;
        const char* op;
        const char* fault;
        // Captureless lambdas convert to this plain function pointer.
        void (*call)(KelvaneHost*, int32_t window);
    };
    const Case cases[] = {
        {"max below min", "window_add_slider", "range",
         [](KelvaneHost* x, int32_t w) { x->table->window_add_slider(x, w, "u_a", "a", 0.5f, 1.0f, 0.0f, 0.1f); }},
        {"not finite", "window_add_slider", "range",
         [](KelvaneHost* x, int32_t w) { x->table->window_add_slider(x, w, "u_b", "b", 0.5f, 0.0f, NAN, 0.1f); }},
        {"negative step", "window_add_slider", "step",
         [](KelvaneHost* x, int32_t w) { x->table->window_add_slider(x, w, "u_c", "c", 0.5f, 0.0f, 1.0f, -1.0f); }},
        {"a second key", "window_add_slider", "second slider",
         [](KelvaneHost* x, int32_t w) {
             // The first slider with key u_d is accepted. The second one with the same key is the
             // misuse.
             x->table->window_add_slider(x, w, "u_d", "d", 0.5f, 0.0f, 1.0f, 0.1f);
             x->table->window_add_slider(x, w, "u_d", "d", 0.5f, 0.0f, 1.0f, 0.1f);
         }},
        {"unknown window", "window_add_label", "unknown window",
         [](KelvaneHost* x, int32_t w) { x->table->window_add_label(x, w + 100, "l"); }},
        {"destroyed window", "show_window", "was destroyed",
         [](KelvaneHost* x, int32_t) {
             // A window of its own is created, so the shared window w stays valid for the cases
             // that follow.
             int32_t other = x->table->create_window(x, "Other", 10, 10, 1);
             x->table->destroy_window(x, other);
             x->table->show_window(x, other);
         }},
        {"no size", "create_window", "size 0x10",
         [](KelvaneHost* x, int32_t) { x->table->destroy_window(x, x->table->create_window(x, "S", 0, 10, 1)); }},
    };
    // Created after the case table and shared by every case. Rows that a case did add, such as the
    // first u_d slider, stay on it.
    int32_t w = t.create_window(h, "Tool", 200, 120, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.call(h, w);
        expect_fault(c.op, c.fault);
    }
    // Destroys the shared window once every misuse case has run.
    t.destroy_window(h, w);
}

// Each value is the %.9g text of the float. 1.05f is not exact, so it prints as 1.04999995, while
// 123456792 is exactly a float and prints in full.
TEST_F(ToolWindowsTest, ValueTextsAreNineSignificantDigits) {
    EXPECT_EQ(window_value_text(0.25f), "0.25");
    EXPECT_EQ(window_value_text(1.05f), "1.04999995");
    EXPECT_EQ(window_value_text(1e-7f), "1.00000001e-07");
    EXPECT_EQ(window_value_text(-3.0f), "-3");
    EXPECT_EQ(window_value_text(123456792.0f), "123456792");
}

}  // namespace
}  // namespace kelvane::devhost::testing
