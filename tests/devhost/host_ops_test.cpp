// The host operations called directly through a plug-in's host object, with
// the strict checks tripped on purpose.
#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "devhost/base/key_chord.h"
#include "devhost/core/host_table.h"
#include "devhost/host_fixture.h"
#include "devhost/services/effect_chain.h"
#include "devhost/services/file_reads.h"
#include "devhost/services/pane_effects.h"
#include "tests/support/temp_dir.h"

namespace kelvane::devhost::testing {
namespace {

using kelvane::test_support::make_temp_dir;
using kelvane::test_support::remove_tree;

using ::testing::ElementsAre;

// Callbacks append to this log in call order; SetUp clears it, because it outlives each test.
std::vector<std::string> g_calls;

// The user pointer is the C string given to set_click_callback, which is "go" in
// panel_with_button.
void record_click(void* user) {
    g_calls.push_back(std::string("click ") + static_cast<const char*>(user));
}
// A null text is recorded as "(null)" rather than dereferenced.
void record_text(const char* text, void*) {
    g_calls.push_back(std::string("text ") + (text ? text : "(null)"));
}
// Records the panel and whether it gained the focus, so "focus 0 0" is panel 0 losing the focus.
void record_focus(KelvaneHost*, int32_t panel, int32_t focused, void*) {
    g_calls.push_back("focus " + std::to_string(panel) + " " + std::to_string(focused));
}

// Set by a test to its panel before the command runs; -1 until then.
int32_t g_command_panel = -1;
// Opens an update bracket and returns without closing it, so that the host's check at the end of a
// command callback trips.
void begin_and_forget(KelvaneHost* h, void*) {
    h->table->begin_panel_update(h, g_command_panel);
}

// A plug-in that lives in the test: the test itself makes its calls.
std::vector<double> g_frame_times;
// Keeps the seconds that each frame hands to the plug-in.
void timed_frame(KelvaneHost*, double seconds) {
    g_frame_times.push_back(seconds);
}
// Only the third slot is filled, so the host calls timed_frame and nothing else of this plug-in.
const PluginDescriptor kTimed = {nullptr, nullptr, timed_frame, nullptr, nullptr, nullptr, nullptr};

// An init that reads a secret, keeps it and fails.
int32_t leaky_failing_init(KelvaneHost* h) {
    // The value fetched into kept is never given to vault_free, and the init returns -1, so the
    // plug-in fails with a vault value still held.
    h->table->vault_set(h, "ns", "key", "value");
    char* kept = nullptr;
    h->table->vault_get(h, "ns", "key", &kept);
    return -1;
}
// Only the first slot, the init, is filled.
const PluginDescriptor kLeakyInit = {leaky_failing_init, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

class HostOpsTest : public DevhostTest {
protected:
    // g_calls is file-global, so it would otherwise carry over from an earlier test.
    void SetUp() override { g_calls.clear(); }

    // Adds a callback-less plug-in under the given name; on failure the error is recorded and null
    // is returned.
    KelvaneHost* add(const char* name, PluginOptions o = {}) {
        o.name = name;
        std::string error;
        Plugin* p = host().roster().add(&kNoCallbacks, o, &error);
        EXPECT_NE(p, nullptr) << error;
        return p ? p->host_object() : nullptr;
    }
    // A panel with a column root holding a button; returns the panel id.
    int32_t panel_with_button(KelvaneHost* h, WidgetHandle* button, WidgetHandle* column = nullptr) {
        const KelvaneHostTable* t = h->table;
        int32_t panel = t->create_widget_panel(h, "right", 0.5f, "Test");
        WidgetHandle col = t->create_column(h, 4);
        *button = t->create_button(h, "Go", 0);
        // The callback's user pointer is non-const, and record_click only reads it.
        t->set_click_callback(h, *button, record_click, const_cast<char*>("go"));
        t->add_child(h, col, *button);
        t->set_panel_root(h, panel, col);
        // The column is handed back only when the caller asks for it.
        if (column) *column = col;
        return panel;
    }
};

TEST_F(HostOpsTest, CallsOnUnknownRemovedOrForeignWidgetsAreFaultsAndChangeNothing) {
    KelvaneHost* a = add("alpha");
    KelvaneHost* b = add("beta");
    const KelvaneHostTable* t = a->table;
    WidgetHandle col = t->create_column(a, 0);
    WidgetHandle label = t->create_label(a, "mine", 0);
    t->add_child(a, col, label);

    // Handle 999 was never handed out, so the fault reads "unknown".
    t->set_text(a, 999, "x");
    expect_fault("set_text", "unknown widget 999");
    t->set_text(b, label, "theirs");
    expect_fault("set_text", "belongs to another plug-in");
    EXPECT_EQ(host().service<WidgetTree>().find(label)->text, "mine");
    // Clearing the column removes the label, so its handle is now known as removed rather than
    // unknown.
    t->clear_children(a, col);
    t->set_text(a, label, "gone");
    expect_fault("set_text", "was removed");
    // A handle of 0 is refused on its own terms.
    t->add_child(a, 0, col);
    expect_fault("add_child", "widget handle 0");
}

TEST_F(HostOpsTest, OnlyLogOperationsAreAcceptedOffTheHostThread) {
    KelvaneHost* h = add("alpha");
    // Starts at 1, so reading 0 proves that the worker's create_label was refused.
    WidgetHandle made = 1;
    std::thread worker([&] {
        // Off the host thread, widget creation is refused and returns 0, while log_warn is still
        // accepted.
        made = h->table->create_label(h, "from a worker", 0);
        h->table->log_warn(h, "alpha", "from a worker");
    });
    // Joined before checking, so the worker's writes to made and its calls are complete.
    worker.join();
    EXPECT_EQ(made, 0u);
    expect_fault("create_label", "off the host thread");
    EXPECT_TRUE(host().service<LogBook>().contains("alpha", "from a worker"));
    // An empty tree shows that the refused call created nothing.
    EXPECT_EQ(host().service<WidgetTree>().size(), 0u);
}

TEST_F(HostOpsTest, UpdateBracketsMustBalance) {
    KelvaneHost* h = add("alpha");
    const KelvaneHostTable* t = h->table;
    int32_t panel = t->create_widget_panel(h, "right", 0.3f, "P");
    t->begin_panel_update(h, panel);
    // A second begin on a panel that is already updating is a fault.
    t->begin_panel_update(h, panel);
    expect_fault("begin_panel_update", "inside begin_panel_update already");
    t->end_panel_update(h, panel);
    // The first end closes the bracket, so the second has nothing to close.
    t->end_panel_update(h, panel);
    expect_fault("end_panel_update", "no begin_panel_update to end");

    // A command that returns with an update still open.
    g_command_panel = panel;
    t->register_command(h, "alpha.half_update", "begins, never ends", begin_and_forget, nullptr);
    ASSERT_TRUE(host().calls().run_command("alpha.half_update"));
    // The first panel created gets id 0, hence "panel 0". The host records this under
    // end_panel_update and closes the bracket itself, as the next line checks.
    expect_fault("end_panel_update", "command callback returned with panel 0 still inside begin_panel_update");
    EXPECT_FALSE(host().service<PanelRegistry>().panel(panel)->in_update);
}

TEST_F(HostOpsTest, DestroyedPanelsAndDialogsAreReportedButUserClosedOnesCanStillBeDestroyed) {
    KelvaneHost* h = add("alpha");
    const KelvaneHostTable* t = h->table;
    int32_t panel = t->create_widget_panel(h, "bottom", 0.2f, "P");
    EXPECT_EQ(panel, 0);  // 0 is a valid id
    // After destruction, queries on the id return 0 and are reported as "destroyed".
    t->destroy_panel(h, panel);
    EXPECT_EQ(t->is_panel_open(h, panel), 0);
    expect_fault("is_panel_open", "panel 0 was destroyed");
    // Id 42 was never made, so it is "unknown", not "destroyed".
    t->destroy_panel(h, 42);
    expect_fault("destroy_panel", "unknown panel 42");

    int32_t dialog = t->create_dialog(h, "D", 200, 100, 0);
    t->set_dialog_root(h, dialog, t->create_column(h, 0));
    t->show_dialog(h, dialog);
    ASSERT_TRUE(user().close_dialog(dialog));
    EXPECT_EQ(t->is_dialog_open(h, dialog), 0);
    t->destroy_dialog(h, dialog);  // harmless after the user closed it
    // No fault from the destroy after the user's close.
    EXPECT_EQ(host().faults().count(), 0u);
    // A second destroy of the same dialog is a fault.
    t->destroy_dialog(h, dialog);
    expect_fault("destroy_dialog", "was destroyed");
}

TEST_F(HostOpsTest, CallbacksOfRemovedWidgetsAndClosedPanelsNeverFire) {
    KelvaneHost* h = add("alpha");
    WidgetHandle button = 0, column = 0;
    int32_t panel = panel_with_button(h, &button, &column);
    ASSERT_TRUE(user().click(button));
    EXPECT_THAT(g_calls, ElementsAre("click go"));
    h->table->clear_children(h, column);
    // The click on a removed button is refused, and g_calls keeps only the first click.
    EXPECT_FALSE(user().click(button));

    WidgetHandle other = 0;
    int32_t second = panel_with_button(h, &other);
    // The user closes the second panel; its button becomes unreachable even though the widget
    // still exists.
    ASSERT_TRUE(user().close_panel(second));
    ActionResult r = user().click(other);
    EXPECT_FALSE(r);
    // The refusal carries its reason in error.
    EXPECT_THAT(r.error, ::testing::HasSubstr("is not shown"));
    EXPECT_THAT(g_calls, ElementsAre("click go"));
    EXPECT_EQ(h->table->is_panel_open(h, second), 0);
    // Closing one panel leaves the other open.
    EXPECT_EQ(h->table->is_panel_open(h, panel), 1);
}

TEST_F(HostOpsTest, HiddenWidgetsCannotBeUsed) {
    KelvaneHost* h = add("alpha");
    WidgetHandle button = 0, column = 0;
    panel_with_button(h, &button, &column);
    // A visibility of 2 hides the column and its button, so clicks are refused; a visibility of 0
    // makes the button usable again.
    h->table->set_visibility(h, column, 2);
    EXPECT_FALSE(user().click(button));
    h->table->set_visibility(h, column, 0);
    EXPECT_TRUE(user().click(button));
}

TEST_F(HostOpsTest, ChildrenGoWhereTheyFit) {
    KelvaneHost* h = add("alpha");
    const KelvaneHostTable* t = h->table;
    WidgetHandle label = t->create_label(h, "x", 0);
    WidgetHandle frame = t->create_frame(h, 4, 4, 0);
    WidgetHandle col = t->create_column(h, 0);
    struct Case {
        WidgetHandle parent, child;
        const char* fault;  // null: accepted
    };
    // The rows run in order and depend on earlier ones. Once {frame, label} is accepted, the frame
    // is full, so both {frame, col} rows fail. {col, label} fails because the label already has
    // the frame as its parent.
    const Case cases[] = {
        {label, col, "a label takes no added children"},
        {frame, label, nullptr},
        {frame, col, "holds one child and has one"},
        {col, label, "is a child of widget"},
        {col, frame, nullptr},
        {label, label, "a label takes no added children"},
        {frame, col, "holds one child and has one"},
    };
    for (const Case& c : cases) {
        t->add_child(h, c.parent, c.child);
        if (c.fault) {
            expect_fault("add_child", c.fault);
        } else {
            EXPECT_EQ(host().faults().count(), 0u) << c.parent << " <- " << c.child;
        }
    }
    // The row becomes col's child, so adding col under it would form a cycle.
    WidgetHandle inner = t->create_row(h, 0);
    t->add_child(h, col, inner);
    t->add_child(h, inner, col);  // would make a loop
    expect_fault("add_child", "contains widget");
    // After the refused loop, col still has no parent (0).
    EXPECT_EQ(host().service<WidgetTree>().find(col)->parent, 0u);
}

TEST_F(HostOpsTest, GetTextCopiesWholeCharactersAndReportsTheFullLength) {
    KelvaneHost* h = add("alpha");
    WidgetHandle input = h->table->create_text_input(h, nullptr);
    // "h" is 1 byte, é is 2 and "llo" is 3, so the full length is 6.
    h->table->set_text(h, input, "h\xC3\xA9llo");  // "héllo": é is two bytes
    struct Case {
        int32_t capacity;
        const char* want;
    };
    // The capacity includes the terminator, and only whole characters are copied. Capacity 3
    // leaves room for 2 bytes, but é needs 2 after "h", so only "h" fits; capacity 4 fits "h" plus
    // é and the terminator.
    for (Case c : {Case{1, ""}, Case{2, "h"}, Case{3, "h"}, Case{4, "h\xC3\xA9"}, Case{64, "h\xC3\xA9llo"}}) {
        char buf[64];
        // Filling with 'X' makes a missing terminator show up in EXPECT_STREQ.
        std::memset(buf, 'X', sizeof buf);
        // The full length, 6, is returned whatever the capacity.
        EXPECT_EQ(h->table->get_text(h, input, buf, c.capacity), 6);
        EXPECT_STREQ(buf, c.want) << "capacity " << c.capacity;
    }
    // A null buffer with count 0 is a length query, not a fault.
    EXPECT_EQ(h->table->get_text(h, input, nullptr, 0), 6);
    h->table->get_text(h, input, nullptr, 8);
    expect_fault("get_text", "buffer null with count 8");
}

TEST_F(HostOpsTest, ImagesAreCountedAndADoubleDestroyIsReported) {
    KelvaneHost* h = add("alpha");
    // A 2x2 RGBA image of zeros.
    const uint8_t px[2 * 2 * 4] = {};
    uint32_t a = h->table->create_image(h, px, 2, 2);
    uint32_t b = h->table->create_image(h, px, 2, 2);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    // Null pixels yield 0 and a fault; this failed create is not counted, which is why
    // images_created() is 2 below.
    EXPECT_EQ(h->table->create_image(h, nullptr, 2, 2), 0u);
    expect_fault("create_image", "null pixels");
    h->table->destroy_image(h, a);
    h->table->destroy_image(h, a);
    expect_fault("destroy_image", "destroyed twice");
    EXPECT_EQ(host().service<Desktop>().images_created(), 2u);
    EXPECT_EQ(host().service<Desktop>().images_destroyed(), 1u);
    EXPECT_EQ(host().service<Desktop>().live_images(), 1u);

    WidgetHandle list = h->table->create_list(h);
    // The row refers to image 777, which was never created.
    ListRow row{"t", "d", nullptr, nullptr, 777, 1, 0, 0};
    h->table->set_list_rows(h, list, &row, 1);
    expect_fault("set_list_rows", "unknown image 777");
}

TEST_F(HostOpsTest, VaultValuesMustComeBackThroughVaultFree) {
    KelvaneHost* h = add("alpha");
    const KelvaneHostTable* t = h->table;
    ASSERT_EQ(t->vault_set(h, "ns", "key", "value"), 1);
    char not_ours[] = "stack";
    // A pointer that vault_get never returned is refused.
    t->vault_free(h, not_ours);
    expect_fault("vault_free", "not handed out by vault_get");
    char* value = nullptr;
    ASSERT_EQ(t->vault_get(h, "ns", "key", &value), 1);
    t->vault_free(h, value);
    // Freeing the same value twice is a fault.
    t->vault_free(h, value);
    expect_fault("vault_free", "released already");
    char* kept = nullptr;
    // This value is kept, so shutting alpha down reports it as a count.
    ASSERT_EQ(t->vault_get(h, "ns", "key", &kept), 1);
    host().roster().shutdown(*host().roster().find("alpha"));
    expect_fault("vault_free", "1 vault value(s) never released");
}

TEST_F(HostOpsTest, VaultValuesKeptByAFailedInitAreReported) {
    PluginOptions o;
    o.name = "leaky";
    Plugin* p = host().roster().add(&kLeakyInit, o);
    ASSERT_NE(p, nullptr);
    // The init's -1 puts the plug-in in init_failed.
    EXPECT_EQ(p->state(), PluginState::init_failed);
    // The held value is gone from the vault, yet the fault on the next line still reports it.
    EXPECT_TRUE(host().service<Vault>().values().empty());
    expect_fault("vault_free", "1 vault value(s) never released");
}

TEST_F(HostOpsTest, VaultResultCodesAndLastError) {
    KelvaneHost* h = add("alpha");
    const KelvaneHostTable* t = h->table;
    EXPECT_EQ(t->vault_has(h, "ns", "k"), 0);
    // Absence gives 0, success 1 and an error -1, as the checks below show.
    EXPECT_EQ(t->vault_delete(h, "ns", "k"), 0);
    // A delete that finds nothing says so, for the plug-in's failure message.
    ASSERT_NE(t->vault_last_error(h), nullptr);
    EXPECT_STREQ(t->vault_last_error(h), "no such key");
    char* v = nullptr;
    EXPECT_EQ(t->vault_get(h, "ns", "k", &v), 0);
    EXPECT_EQ(v, nullptr);
    // A get that finds nothing returns 0 and leaves the last error null, unlike the delete before
    // it.
    EXPECT_EQ(t->vault_last_error(h), nullptr);
    // Makes the next vault_has fail, so that the -1 path and its message are seen.
    host().service<Vault>().force(VaultOp::has, VaultForce::error);
    EXPECT_EQ(t->vault_has(h, "ns", "k"), -1);
    const char* e = t->vault_last_error(h);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e, "vault failure injected by the test");
    host().service<Vault>().clear_forced();
    EXPECT_EQ(t->vault_set(h, "ns", "k", "v"), 1);
    EXPECT_STREQ(e, "vault failure injected by the test");  // still valid until the next vault_last_error
    // The successful vault_set leaves no error, so this second call returns null.
    EXPECT_EQ(t->vault_last_error(h), nullptr);
    // A null namespace gives -1 and a fault.
    EXPECT_EQ(t->vault_set(h, nullptr, "k", "v"), -1);
    expect_fault("vault_set", "namespace is null");
}

TEST_F(HostOpsTest, ReturnedTextsStayUntilTheSameOperationIsCalledAgain) {
    KelvaneHost* h = add("alpha");
    const KelvaneHostTable* t = h->table;
    ASSERT_EQ(t->set_plugin_config(h, "{\"a\":1}", kConfigReplace), 1);
    host().service<Desktop>().set_clipboard("clip");
    // Both pointers are kept across changes to the config and the clipboard and across a call to
    // another operation; they must still read the old texts.
    const char* config = t->get_plugin_config(h, "alpha");
    const char* clip = t->get_clipboard_text(h);
    t->set_plugin_config(h, "{\"b\":2}", kConfigReplace);
    host().service<Desktop>().set_clipboard("other");
    t->vault_last_error(h);
    EXPECT_STREQ(config, "{\"a\":1}");
    EXPECT_STREQ(clip, "clip");
    EXPECT_STREQ(t->get_plugin_config(h, "alpha"), "{\"b\":2}");
    // An unknown plug-in name gives null.
    EXPECT_EQ(t->get_plugin_config(h, "nobody"), nullptr);
    // With no clipboard text, the call returns null.
    host().service<Desktop>().set_clipboard(std::nullopt);
    EXPECT_EQ(t->get_clipboard_text(h), nullptr);
}

TEST_F(HostOpsTest, TableEntriesCanBeNulledPerPlugInOrForAll) {
    PluginOptions without_vault;
    // Runs on this plug-in's own copy of the table, so beta's table keeps vault_get.
    without_vault.adjust_table = [](KelvaneHostTable& t) {
        t.vault_get = nullptr;
        null_table_entry(t, 46);  // get_clipboard_text
    };
    KelvaneHost* a = add("alpha", without_vault);
    KelvaneHost* b = add("beta");
    EXPECT_EQ(a->table->vault_get, nullptr);
    EXPECT_EQ(a->table->get_clipboard_text, nullptr);
    EXPECT_NE(a->table->vault_set, nullptr);
    EXPECT_NE(b->table->vault_get, nullptr);
    EXPECT_NE(a, b);  // each plug-in has its own host object
    // Separate host objects and tables, but the same function pointers.
    EXPECT_EQ(a->table->create_label, b->table->create_label);
    // An index equal to kHostTableSize is out of range, so nothing is nulled and false is
    // returned; const_cast is needed because host objects expose the table as const.
    EXPECT_FALSE(null_table_entry(const_cast<KelvaneHostTable&>(*b->table), kHostTableSize));
}

TEST_F(HostOpsTest, NullingForEveryPlugInComesFromTheHostOptions) {
    // Set before the first host() call, which add makes, so every plug-in's table gets it.
    options.adjust_table = [](KelvaneHostTable& t) { t.create_widget_panel = nullptr; };
    EXPECT_EQ(add("alpha")->table->create_widget_panel, nullptr);
    EXPECT_EQ(add("beta")->table->create_widget_panel, nullptr);
}

// Callbacks that do nothing, only so that hold_one_of_everything can register something in each
// service.
void draw_nothing(const CanvasInfo*, void*) {}
void do_nothing(KelvaneHost*, void*) {}
int32_t ignore_event(KelvaneHost*, const char*, const char*, void*) {
    return 0;
}

// One of everything a plug-in can own: a command, a subscription, a panel with
// a canvas (drawn once), a shown dialog, an image, a vault value it keeps, an
// audio stream and a file length it asked for without reading the file.
struct Holdings {
    // -1 marks "not made", because 0 is a valid panel and dialog id.
    int32_t panel = -1, dialog = -1;
    WidgetHandle label = 0, canvas = 0;
    uint32_t image = 0, effect = 0;
    uint32_t pane_effect = 0;
    uint32_t stream = 0;
    uint32_t capture = 0;
};

// Both plug-ins in the unload test call this with the same steps, so each service holds the same
// count for each plug-in.
Holdings hold_one_of_everything(Host& host, KelvaneHost* h, const std::string& name) {
    const KelvaneHostTable* t = h->table;
    Holdings o;
    t->register_command(h, (name + ".cmd").c_str(), "", do_nothing, nullptr);
    t->subscribe_event(h, "theme.changed", ignore_event, nullptr);
    o.panel = t->create_widget_panel(h, "right", 0.5f, name.c_str());
    WidgetHandle column = t->create_column(h, 0);
    o.label = t->create_label(h, name.c_str(), 0);
    o.canvas = t->create_canvas(h, 16, 16);
    t->set_draw_callback(h, o.canvas, draw_nothing, nullptr);
    t->add_child(h, column, o.label);
    t->add_child(h, column, o.canvas);
    t->set_panel_root(h, o.panel, column);
    o.dialog = t->create_dialog(h, name.c_str(), 100, 100, 0);
    t->set_dialog_root(h, o.dialog, t->create_column(h, 0));
    t->show_dialog(h, o.dialog);
    const uint8_t px[4] = {};
    o.image = t->create_image(h, px, 1, 1);
    t->vault_set(h, "ns", name.c_str(), "secret");
    char* kept = nullptr;
    // The value fetched into kept is never freed, so unloading reports it.
    t->vault_get(h, "ns", name.c_str(), &kept);
    o.stream = t->audio_stream_create(h, 1);
    o.capture = t->audio_capture_open(h);
    t->audio_capture_start(h, o.capture);
    o.effect = static_cast<uint32_t>(t->dsp_insert_effect(h, "playback", "eq", 0));
    t->read_file(h, KELVANE_SOURCE_DIR "/CMakeLists.txt", nullptr, 0);  // a length query, the read never made
    // Drawing once gives the canvas a last image, which the unload test expects to be dropped.
    host.service<Canvases>().draw(o.canvas);
    const char* fragment = "#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
    o.pane_effect = t->create_effect(h, name.c_str(), 1, &fragment, nullptr);
    // The effect is attached to a pane newly added by the PaneEffects service.
    t->attach_effect(h, o.pane_effect, host.service<PaneEffects>().add_pane(), 1, 0);
    int32_t window = t->create_window(h, name.c_str(), 100, 120, 1);
    t->window_add_slider(h, window, "u_x", "x", 0.5f, 0.0f, 1.0f, 0.1f);
    // A shown tool window with one slider counts as a holding of "tool windows".
    t->show_window(h, window);
    return o;
}

TEST_F(HostOpsTest, AnUnloadedPlugInLeavesNothingBehindInAnyService) {
    KelvaneHost* a = add("alpha");
    KelvaneHost* b = add("beta");
    Holdings alpha = hold_one_of_everything(host(), a, "alpha");
    Holdings beta = hold_one_of_everything(host(), b, "beta");
    const Plugin* gone = host().roster().find("alpha");
    const Plugin* stays = host().roster().find("beta");
    std::map<std::string, size_t> before;
    for (const Service* s : host().services()) {
        before[s->name()] = s->count_owned_by(stays);
        // Holdings made the same way give equal counts, so beta's count is the baseline for both.
        EXPECT_EQ(s->count_owned_by(gone), before[s->name()]) << s->name();  // the two hold the same
    }
    // Every listed service must hold something, or the later zero check would prove nothing for
    // it.
    for (const char* holder : {"commands", "events", "widgets", "panels", "desktop", "vault", "canvases",
                               "audio streams", "audio capture", "file reads", "pane effects", "tool windows"}) {
        EXPECT_GT(before[holder], 0u) << holder;
    }
    // Alpha's panel was created first and so has the focus.
    ASSERT_EQ(host().service<PanelRegistry>().focused_panel, alpha.panel);

    host().roster().unload(*host().roster().find("alpha"));
    // Unloading reports each holding that needs an explicit release, and these are taken so that
    // TearDown does not fail on them.
    expect_fault("vault_free", "1 vault value(s) never released");
    expect_fault("audio_stream_destroy", "audio stream " + std::to_string(alpha.stream) + " never destroyed");
    expect_fault("audio_capture_close", "capture " + std::to_string(alpha.capture) + " never closed");
    expect_fault("destroy_effect", "1 effect(s) never destroyed");
    for (const Service* s : host().services()) {
        // Each service drops everything of alpha's and keeps all of beta's.
        EXPECT_EQ(s->count_owned_by(gone), 0u) << s->name();
        EXPECT_EQ(s->count_owned_by(stays), before[s->name()]) << s->name();
    }
    // -1: no panel has the focus after alpha's panel went.
    EXPECT_EQ(host().service<PanelRegistry>().focused_panel, -1);
    EXPECT_EQ(host().service<Canvases>().last_image(alpha.canvas), nullptr);
    EXPECT_NE(host().service<Canvases>().last_image(beta.canvas), nullptr);
    // Only beta's subscription remains, so one handler runs.
    EXPECT_EQ(host().calls().fire_event("theme.changed"), 1);
    EXPECT_FALSE(host().calls().run_command("alpha.cmd"));
    // The effect chain is the user's: what the plug-in inserted stays.
    EXPECT_NE(host().service<EffectChain>().effect(alpha.effect), nullptr);

    // Its ids are known to be gone, not taken for made-up ones.
    const KelvaneHostTable* t = b->table;
    // Beta uses alpha's old ids; each is reported as removed or destroyed, not unknown.
    t->set_text(b, alpha.label, "x");
    expect_fault("set_text", "widget " + std::to_string(alpha.label) + " was removed");
    t->is_panel_open(b, alpha.panel);
    expect_fault("is_panel_open", "panel " + std::to_string(alpha.panel) + " was destroyed");
    t->is_dialog_open(b, alpha.dialog);
    expect_fault("is_dialog_open", "dialog " + std::to_string(alpha.dialog) + " was destroyed");
    t->destroy_image(b, alpha.image);
    expect_fault("destroy_image", "image " + std::to_string(alpha.image) + " destroyed twice");
    t->destroy_effect(b, alpha.pane_effect);
    expect_fault("destroy_effect", "effect " + std::to_string(alpha.pane_effect) + " was destroyed");
    t->audio_stream_start(b, alpha.stream);
    expect_fault("audio_stream_start", "audio stream " + std::to_string(alpha.stream) + " was destroyed");
    // Beta's holdings are reported too, and taken so that TearDown stays clean.
    host().roster().unload(*host().roster().find("beta"));
    expect_fault("vault_free", "1 vault value(s) never released");
    expect_fault("audio_stream_destroy", "never destroyed");
    expect_fault("audio_capture_close", "never closed");
    expect_fault("destroy_effect", "1 effect(s) never destroyed");
}

TEST_F(HostOpsTest, CallsAfterShutdownAreRefused) {
    KelvaneHost* h = add("alpha");
    host().roster().shutdown(*host().roster().find("alpha"));
    // After shutdown, calls return 0 and are reported.
    EXPECT_EQ(h->table->create_label(h, "late", 0), 0u);
    expect_fault("create_label", "called while the plug-in is stopped");
}

TEST_F(HostOpsTest, FocusMovesBetweenPanelsThroughTheirHandlers) {
    KelvaneHost* h = add("alpha");
    WidgetHandle b0 = 0, b1 = 0;
    int32_t p0 = panel_with_button(h, &b0);
    int32_t p1 = panel_with_button(h, &b1);
    h->table->set_panel_focus_handler(h, p0, record_focus, nullptr);
    h->table->set_panel_focus_handler(h, p1, record_focus, nullptr);
    // Clicking b1 moves the focus to p1; the handlers run before the click callback, giving the
    // order checked below.
    EXPECT_EQ(h->table->is_panel_focused(h, p0), 1);  // the first panel has the focus
    ASSERT_TRUE(user().click(b1));
    EXPECT_EQ(h->table->is_panel_focused(h, p1), 1);
    EXPECT_EQ(h->table->is_widget_focused(h, p1, b1), 1);
    EXPECT_EQ(h->table->is_widget_focused(h, p0, b0), 0);
    EXPECT_THAT(g_calls, ElementsAre("focus 0 0", "focus 1 1", "click go"));
    // b1 lives in p1, so focusing it through p0 is refused.
    h->table->focus_widget(h, p0, b1);
    expect_fault("focus_widget", "is not in panel 0");
}

TEST_F(HostOpsTest, OwnChangesReachCallbacksOnlyWhenAsked) {
    for (bool echo : {false, true}) {
        g_calls.clear();
        // Drops the current host, if there is one; the next add then builds a new host with the
        // changed option. On the first pass there is no host, so this returns at once.
        DevhostTest::TearDown();
        options.programmatic_changes_fire_callbacks = echo;
        KelvaneHost* h = add("alpha");
        const KelvaneHostTable* t = h->table;
        int32_t panel = t->create_widget_panel(h, "right", 0.5f, "P");
        WidgetHandle input = t->create_text_input(h, "in");
        t->set_text_callback(h, input, record_text, nullptr);
        t->set_panel_root(h, panel, input);
        t->set_text(h, input, "typed by the plug-in");
        // Only with the option set does the plug-in's own set_text reach its text callback.
        EXPECT_EQ(g_calls.size(), echo ? 1u : 0u);
    }
}

TEST_F(HostOpsTest, CommandsNeedUniqueIdsAndReadableChords) {
    KelvaneHost* h = add("alpha");
    KelvaneHost* other = add("beta");
    const KelvaneHostTable* t = h->table;
    EXPECT_EQ(t->register_command(h, "alpha.go", "Go", begin_and_forget, nullptr), 1);
    // The same id twice returns 0 with a fault.
    EXPECT_EQ(t->register_command(h, "alpha.go", "Again", begin_and_forget, nullptr), 0);
    expect_fault("register_command", "registered already");
    // An id without the plug-in's prefix is still registered (1), but with a fault.
    EXPECT_EQ(t->register_command(h, "go", "No prefix", begin_and_forget, nullptr), 1);
    expect_fault("register_command", "does not start with \"alpha.\"");
    struct Case {
        KelvaneHost* caller;
        const char* chord;
        const char* id;
        const char* fault;
    };
    // "shift+ctrl+]" is read as the chord already bound on the first row, so binding it to "go" is
    // refused. Beta may not bind alpha's command.
    const Case cases[] = {
        {h, "Ctrl+Shift+]", "alpha.go", nullptr},
        {h, "Ctrl+Hyper+X", "alpha.go", "cannot read the chord"},
        {h, "Ctrl+Q", "alpha.none", "no command"},
        {h, "shift+ctrl+]", "go", "bound to another command"},
        {other, "Ctrl+B", "alpha.go", "belongs to another plug-in"},
    };
    for (const Case& c : cases) {
        int32_t r = c.caller->table->bind_key(c.caller, c.chord, c.id);
        EXPECT_EQ(r, c.fault ? 0 : 1) << c.chord;
        if (c.fault) expect_fault("bind_key", c.fault);
    }
    // The chord is stored as written on the first accepted bind.
    EXPECT_EQ(host().service<CommandRegistry>().find("alpha.go")->chord, "Ctrl+Shift+]");
}

TEST_F(HostOpsTest, CanvasSizesComeFromTheArgumentsOrTheLayout) {
    KelvaneHost* h = add("alpha");
    const KelvaneHostTable* t = h->table;
    struct Case {
        float w, h;
        std::array<int, 2> pixels;
        bool fault;
    };
    // 99.6 by 10.2 rounds to 100 by 10. A width of -1 falls back to 320, and 0 by 0 to 320 by 240.
    // A width of 5000 is refused with a fault and falls back to 320 while its height of 10 stays.
    const Case cases[] = {
        {64, 48, {64, 48}, false},    {99.6f, 10.2f, {100, 10}, false},
        {-1, 200, {320, 200}, false},  // no width of its own: the default
        {0, 0, {320, 240}, false},    {5000, 10, {320, 10}, true},
    };
    for (const Case& c : cases) {
        WidgetHandle canvas = t->create_canvas(h, c.w, c.h);
        EXPECT_EQ(host().service<Canvases>().pixel_size(*host().service<WidgetTree>().find(canvas)), c.pixels)
            << c.w << "x" << c.h;
        if (c.fault) {
            expect_fault("create_canvas", "canvas size");
        }
    }
    WidgetHandle laid_out = t->create_canvas(h, 10, 10);
    // A layout size, once set, overrides the size asked for at creation.
    host().service<WidgetTree>().find(laid_out)->layout_size = std::array<int, 2>{300, 150};
    EXPECT_EQ(host().service<Canvases>().pixel_size(*host().service<WidgetTree>().find(laid_out)),
              (std::array<int, 2>{300, 150}));
}

TEST_F(HostOpsTest, WithoutGlCanvasesAreNotDrawn) {
    // Set before the first host() call, so the host is built without GL.
    options.gl = false;
    KelvaneHost* h = add("alpha");
    int32_t panel = h->table->create_widget_panel(h, "right", 0.5f, "P");
    WidgetHandle canvas = h->table->create_canvas(h, 8, 8);
    h->table->set_panel_root(h, panel, canvas);
    std::string error;
    EXPECT_FALSE(host().service<Canvases>().draw(canvas, &error));
    EXPECT_THAT(error, ::testing::HasSubstr("no GL context"));
    host().frames().run(0.016);  // painting is skipped, nothing breaks
}

TEST_F(HostOpsTest, FramesCarryAFixedOrTheRealTime) {
    g_frame_times.clear();
    PluginOptions o;
    o.name = "timed";
    ASSERT_NE(host().roster().add(&kTimed, o), nullptr);
    // Two frames of 0.25 seconds each.
    host().frames().run(2, 0.25);
    host().frames().run_realtime();
    // After the 5 ms sleep, the second real-time frame must measure at least 0.004 seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    host().frames().run_realtime();
    ASSERT_EQ(g_frame_times.size(), 4u);
    EXPECT_EQ(g_frame_times[0], 0.25);
    EXPECT_EQ(g_frame_times[1], 0.25);
    EXPECT_EQ(g_frame_times[2], 0.0);  // the first real-time frame has nothing to measure from
    EXPECT_GE(g_frame_times[3], 0.004);
    // The host clock is the sum of what the frames handed out, whichever way they were timed.
    EXPECT_EQ(host().frames().clock().frames(), 4u);
    // 0.25 + 0.25 + 0 plus the measured fourth frame.
    EXPECT_DOUBLE_EQ(host().frames().clock().now(), 0.5 + g_frame_times[3]);
    host().frames().run(-1.0);  // never backwards
    EXPECT_DOUBLE_EQ(host().frames().clock().now(), 0.5 + g_frame_times[3]);
}

TEST_F(HostOpsTest, FoldersAndFilesAreReadWithBothLengthProtocols) {
    KelvaneHost* h = add("alpha");
    const KelvaneHostTable* t = h->table;
    std::string dir = make_temp_dir();
    std::ofstream(dir + "/b.txt") << "hello";
    std::ofstream(dir + "/a.glsl") << "void main() {}";
    std::filesystem::create_directory(dir + "/sub");

    DirEntry entries[64];
    ASSERT_EQ(t->list_directory(h, dir.c_str(), entries, 64), 3);
    char buf[16];
    EXPECT_EQ(t->read_file(h, (dir + "/b.txt").c_str(), nullptr, 0), 5);  // names must outlive other calls
    EXPECT_STREQ(entries[0].name, "a.glsl");
    EXPECT_STREQ(entries[1].name, "b.txt");
    EXPECT_STREQ(entries[2].name, "sub");
    // Exactly one entry is a folder, the one named "sub".
    EXPECT_EQ(entries[0].is_dir + entries[1].is_dir + entries[2].is_dir, 1u);
    EXPECT_EQ(entries[2].is_dir, 1u);
    // With a capacity of 2, only 2 entries are written and 2 is returned.
    EXPECT_EQ(t->list_directory(h, dir.c_str(), entries, 2), 2);
    // A missing folder gives -1.
    EXPECT_EQ(t->list_directory(h, (dir + "/none").c_str(), entries, 64), -1);

    std::memset(buf, 'X', sizeof buf);
    // 6 bytes hold "hello" and its terminator, and 5 is returned.
    EXPECT_EQ(t->read_file(h, (dir + "/b.txt").c_str(), buf, 6), 5);
    EXPECT_STREQ(buf, "hello");
    std::memset(buf, 'X', sizeof buf);
    // With capacity 3, 3 bytes are copied with no terminator, and the fourth byte is still 'X'.
    EXPECT_EQ(t->read_file(h, (dir + "/b.txt").c_str(), buf, 3), 3);
    EXPECT_EQ(std::string(buf, 4), "helX");  // nothing written past the capacity
    EXPECT_EQ(t->read_file(h, (dir + "/none").c_str(), nullptr, 0), -1);
    // A folder path is not readable as a file.
    EXPECT_EQ(t->read_file(h, dir.c_str(), nullptr, 0), -1);

    EXPECT_EQ(t->directory_exists(h, dir.c_str()), 1);
    EXPECT_EQ(t->directory_exists(h, (dir + "/b.txt").c_str()), 0);

    FileStat first{}, second{};
    ASSERT_EQ(t->stat_file(h, (dir + "/b.txt").c_str(), &first), 0);
    EXPECT_EQ(first.size, 5u);
    EXPECT_EQ(first.is_dir, 0u);
    std::ofstream(dir + "/b.txt") << "hello!";
    // The write time is pushed 1 second forward, so the mtime differs even where file times are
    // coarse.
    std::filesystem::last_write_time(dir + "/b.txt",
                                     std::filesystem::last_write_time(dir + "/b.txt") + std::chrono::seconds(1));
    ASSERT_EQ(t->stat_file(h, (dir + "/b.txt").c_str(), &second), 0);
    EXPECT_EQ(second.size, 6u);
    EXPECT_NE(second.mtime, first.mtime);
    // A missing file gives -1.
    EXPECT_EQ(t->stat_file(h, (dir + "/none").c_str(), &second), -1);
    remove_tree(dir);
}

TEST_F(HostOpsTest, AHookRunsBetweenALengthQueryAndTheReadThatFollows) {
    KelvaneHost* h = add("alpha");
    KelvaneHost* other = add("beta");
    const KelvaneHostTable* t = h->table;
    const std::string dir = make_temp_dir();
    const std::string file = dir + "/log.txt";
    std::ofstream(file) << "0123456789";
    FileReads& reads = host().service<FileReads>();
    std::vector<std::string> seen;
    std::string next;  // what the hook makes of the file; empty: deletes it
    // Runs between a plug-in's length query and its next read of the same path: it records the
    // caller and then rewrites or deletes the file.
    reads.set_between_length_and_read([&](const Plugin& p, const std::string& path) {
        seen.push_back(p.name() + " " + path);
        if (next.empty()) std::filesystem::remove(path);
        else std::ofstream(path, std::ios::trunc) << next;
    });
    char buf[32];

    next = "0123";  // shrunk: the read delivers what is there
    // The length is 10; the hook then shrinks the file to "0123", so the read returns 4.
    ASSERT_EQ(t->read_file(h, file.c_str(), nullptr, 0), 10);
    EXPECT_EQ(t->read_file(h, file.c_str(), buf, 11), 4);
    EXPECT_STREQ(buf, "0123");

    next = "0123456789ABCDEF";  // grown: never more than the capacity
    // The query now sees the 4-byte file; the hook grows it to 16 bytes, and the read stops at the
    // capacity of 5.
    ASSERT_EQ(t->read_file(h, file.c_str(), nullptr, 0), 4);
    EXPECT_EQ(t->read_file(h, file.c_str(), buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "01234");

    next.clear();  // deleted: unreadable
    // The query sees 16 bytes and stays pending until the read, as count_owned_by and dump show.
    ASSERT_EQ(t->read_file(h, file.c_str(), nullptr, 0), 16);
    EXPECT_EQ(reads.count_owned_by(host().roster().find("alpha")), 1u);
    EXPECT_EQ(reads.dump(),
              (std::vector<std::string>{"alpha asked the length of " + file + ", no read yet",
                                        "a hook runs between length queries and reads (2 run(s) so far)"}));
    // The hook deleted the file, so the read fails with -1, and the pending query is cleared.
    EXPECT_EQ(t->read_file(h, file.c_str(), buf, 17), -1);
    EXPECT_EQ(reads.count_owned_by(host().roster().find("alpha")), 0u);
    EXPECT_EQ(reads.hook_runs(), 3);

    // Only a read that follows its own plug-in's length query of that path.
    std::ofstream(file) << "again";
    std::ofstream(dir + "/other.txt") << "other";
    next = "changed";
    // No query came first, so no hook runs and the read returns the 5 bytes of "again".
    EXPECT_EQ(t->read_file(h, file.c_str(), buf, 6), 5);  // no length query before it
    ASSERT_EQ(t->read_file(h, file.c_str(), nullptr, 0), 5);
    // Beta's read does not use alpha's pending query.
    EXPECT_EQ(other->table->read_file(other, file.c_str(), buf, 6), 5);   // another plug-in's read
    EXPECT_EQ(t->read_file(h, (dir + "/other.txt").c_str(), buf, 6), 5);  // another path; the query is used up
    // The query was used up by the read of the other path, so the file is still "again".
    EXPECT_EQ(t->read_file(h, file.c_str(), buf, 6), 5);
    EXPECT_EQ(std::string(buf, 5), "again");
    // Three hook runs, all for alpha on this file.
    EXPECT_EQ(seen, std::vector<std::string>(3, "alpha " + file));

    reads.set_between_length_and_read(nullptr);
    ASSERT_EQ(t->read_file(h, file.c_str(), nullptr, 0), 5);
    EXPECT_EQ(t->read_file(h, file.c_str(), buf, 6), 5);
    // With the hook removed, a query followed by a read adds no run.
    EXPECT_EQ(reads.hook_runs(), 3);
    remove_tree(dir);
}

}  // namespace
}  // namespace kelvane::devhost::testing
