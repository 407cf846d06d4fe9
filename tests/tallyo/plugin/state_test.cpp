// The plug-in shell: saved state, the configured file, commands and shutdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nlohmann/json.hpp"
#include "tests/tallyo/plugin_fixture.h"

namespace kelvane::plugin::tallyo::testing {
namespace {

using devhost::ConfigStore;
using devhost::LogBook;
using devhost::LogLevel;
using devhost::WidgetKind;
using Texts = std::vector<std::string>;
// Separator between the path and the counts in the status line.
const std::string kDash = " \xE2\x80\x94 ";

// PluginTest with the saved-state calls for tallyo's state at version 1.
class StateTest : public PluginTest {
protected:
    // Gives (null) when the plug-in returns no state.
    std::string saved() { return host().calls().save_state(*tallyo, 1).value_or("(null)"); }
    // Fails the test if the plug-in rejects the text.
    void restore(const std::string& text) { ASSERT_TRUE(host().calls().load_state(*tallyo, 1, text)); }
};

TEST_F(StateTest, BeforeAnyLoad) {
    tallyo = &load("tallyo.so");  // no configured file; the default one does not exist
    // With no readable file nothing counts as shown: empty file and search, follow off.
    EXPECT_EQ(saved(), R"({"file":"","search":"","follow":false})");
    // The default file is the profile's log under dir, and that it is missing is warned of once.
    EXPECT_EQ(logged(LogLevel::warn), Texts{"Cannot read file: " + dir.path() + "/kelvane/logs/kelvane.log"});
    EXPECT_EQ(logged(LogLevel::info), Texts{"Tallyo initialized (v2 widget)"});
}

TEST_F(StateTest, TextsRoundTrip) {
    struct Case {
        const char* what;
        std::string file_name;
        std::string search;
    };
    const Case cases[] = {
        {"plain", "app.log", "needle"},
        {"quotes and backslashes", "a \"quoted\" \\ name.log", "say \"hi\" \\n"},
        {"control characters", "tab\there\x01.log", "line\nbreak\ttab\x1f"},
        {"not ascii", "\xC3\xA9t\xC3\xA9.log", "\xE2\x98\x83"},
    };
    tallyo = &load("tallyo.so");
    // Each case writes a file whose name holds the awkward characters, restores it with a search
    // made of them, then parses what is saved.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.write(c.file_name, "one\ntwo needle\n");
        nlohmann::json state = {{"file", file}, {"search", c.search}, {"follow", true}};
        restore(state.dump());
        const std::string text = saved();
        nlohmann::json back = nlohmann::json::parse(text, nullptr, false);
        ASSERT_FALSE(back.is_discarded()) << text;
        // Compared as JSON values, so the escaping may differ, but every text must come back as it
        // went in.
        EXPECT_EQ(back, state);
        // The saved text must also begin with the file key, checked as a prefix by rfind at
        // position 0.
        EXPECT_EQ(text.rfind("{\"file\":", 0), 0u) << "keys in their order: " << text;
    }
}

TEST_F(StateTest, MissingKeys) {
    const std::string file = dir.write("app.log", "a\n");
    tallyo = &load("tallyo.so");
    restore(nlohmann::json({{"file", file}, {"search", "a"}, {"follow", true}}).dump());
    // A state with only follow: the file on show stays, the search is cleared.
    restore(R"({"follow":true})");
    EXPECT_EQ(saved(), R"({"file":")" + file + R"(","search":"","follow":true})")
        << "no file: the shown one stays; no search: cleared";
    // An empty object also turns follow off.
    restore("{}");
    EXPECT_EQ(saved(), R"({"file":")" + file + R"(","search":"","follow":false})");
    // Text that is not JSON is still accepted and leaves the state as the empty object did.
    restore("not json at all");
    EXPECT_EQ(saved(), R"({"file":")" + file + R"(","search":"","follow":false})");
}

TEST_F(StateTest, ARestoredSearchShowsOnThePanel) {
    const std::string file = dir.write("app.log", "a\nb\na\n");
    tallyo = &load("tallyo.so");
    open_panel();
    restore(nlohmann::json({{"file", file}, {"search", "a"}, {"follow", false}}).dump());
    // One short frame lets the panel take up the restored state before the status is read.
    host().frames().run(0.01);
    // The search a on the lines a, b, a finds two matches, with the first current.
    EXPECT_EQ(status(), file + kDash + "1/2 matches | 3 lines");
    EXPECT_EQ(widget(search_box()).text, "a");
}

TEST_F(StateTest, ARestoredStateShowsInTheSearchBoxAndFollowBoxAndTheUsersOwnStillCount) {
    // A host that calls the callbacks back for the plug-in's own writes too.
    options.programmatic_changes_fire_callbacks = true;
    const std::string file = dir.write("app.log", "a\nb\na\n");
    tallyo = &load("tallyo.so");
    restore(nlohmann::json({{"file", file}, {"search", "b"}, {"follow", true}}).dump());
    open_panel();  // a state restored before the panel opened shows in it too
    const WidgetHandle box = devhost::find_by_text(host(), "Follow", WidgetKind::checkbox);
    EXPECT_EQ(widget(search_box()).text, "b");
    EXPECT_TRUE(widget(box).checked);

    // A second restore while the panel is open rewrites both boxes and puts the current match back
    // on the first.
    restore(nlohmann::json({{"file", file}, {"search", "a"}, {"follow", false}}).dump());
    EXPECT_EQ(widget(search_box()).text, "a");
    EXPECT_FALSE(widget(box).checked);
    EXPECT_EQ(status(), file + kDash + "1/2 matches | 3 lines");
    // The button with that text moves the current match from 1/2 to 2/2.
    ASSERT_TRUE(user().click(devhost::find_by_text(host(), "\xE2\x96\xB6", WidgetKind::button)));
    EXPECT_EQ(status(), file + kDash + "2/2 matches | 3 lines");

    // The user's own toggle and typing still change the state: the typed x is appended to the
    // restored a.
    ASSERT_TRUE(user().toggle(box));
    ASSERT_TRUE(user().type_text(search_box(), "x"));
    host().frames().run(0.01);
    EXPECT_EQ(saved(), R"({"file":")" + file + R"(","search":"ax","follow":true})");
    // ax matches nothing, which the status shows as 0/0.
    EXPECT_EQ(status(), file + kDash + "0/0 matches | 3 lines | FOLLOW");
}

TEST_F(StateTest, TheConfiguredFileWins) {
    dir.write("kelvane/logs/kelvane.log", "default\n");
    const std::string configured = dir.write("configured.log", "configured\n");
    // The configured file is shown rather than the default log, which exists too.
    load_showing(configured);
    open_panel();
    // Each label is the line number padded to five columns, a space, then the line's text.
    EXPECT_EQ(line_label_texts(), Texts{"    1 configured"});

    // A saved state shows another file; the open command goes back to the configured one.
    restore(nlohmann::json({{"file", dir.write("other.log", "other\n")}, {"search", ""}, {"follow", false}}).dump());
    host().frames().run(0.01);
    EXPECT_EQ(line_label_texts(), Texts{"    1 other"});
    // tallyo.open goes back to the configured file, not to the one the restored state named.
    ASSERT_TRUE(host().calls().run_command("tallyo.open"));
    host().frames().run(0.01);
    EXPECT_EQ(line_label_texts(), Texts{"    1 configured"});
}

TEST_F(StateTest, WithoutConfigurationTheDefaultFileIsShown) {
    const std::string file = dir.write("kelvane/logs/kelvane.log", "INFO hello\n");
    tallyo = &load("tallyo.so");
    open_panel();
    EXPECT_EQ(line_label_texts(), Texts{"    1 INFO hello"});
    // Without configuration the profile's default log is shown.
    EXPECT_EQ(status(), file + kDash + "1 line");
}

TEST_F(StateTest, AFileThatIsNoTextIsToldOnceAndTheDefaultIsShown) {
    const std::string file = dir.write("kelvane/logs/kelvane.log", "INFO hello\n");
    // The host stores a number where the file path goes, but to tallyo it is not a text.
    ASSERT_EQ(host().service<ConfigStore>().write("tallyo", R"({"file":7})", kConfigReplace),
              devhost::ConfigWrite::stored);
    tallyo = &load("tallyo.so");
    open_panel();
    EXPECT_EQ(line_label_texts(), Texts{"    1 INFO hello"});
    std::vector<std::string> warnings;
    // Only tallyo's own warnings count; the one expected names the bad value and the default file
    // used instead.
    for (const devhost::LogLine& l : host().service<LogBook>().lines()) {
        if (l.source == "tallyo" && l.level == devhost::LogLevel::warn) warnings.push_back(l.message);
    }
    EXPECT_EQ(warnings, std::vector<std::string>{
                            R"(Configuration key "file": 7 is not a text in double quotes; using ")" + file + "\""});
}

TEST_F(StateTest, Commands) {
    load_showing(dir.write("app.log", "a\n"));
    open_panel();
    const WidgetHandle box = devhost::find_by_text(host(), "Follow", WidgetKind::checkbox);
    // tallyo.follow turns follow on: the checkbox is ticked and the scroll view is asked once to
    // scroll to the end. Running it again turns follow off.
    ASSERT_TRUE(host().calls().run_command("tallyo.follow"));
    EXPECT_EQ(status(), dir.file("app.log") + kDash + "1 line | FOLLOW");
    EXPECT_TRUE(widget(box).checked) << "the checkbox says what the footer says";
    EXPECT_EQ(widget(scroll_view()).scroll_to_end_requests, 1);
    ASSERT_TRUE(host().calls().run_command("tallyo.follow"));
    EXPECT_EQ(status(), dir.file("app.log") + kDash + "1 line");
    EXPECT_FALSE(widget(box).checked);

    const std::string before = saved();
    // tallyo.search changes nothing that is saved.
    ASSERT_TRUE(host().calls().run_command("tallyo.search"));
    host().frames().run(0.01);
    EXPECT_EQ(saved(), before);
}

// The host's destroy_panel, watched.
std::vector<int32_t> g_destroyed;
// The host's own destroy_panel, kept so the watcher can pass each call on. The table takes plain
// function pointers, so the watcher cannot capture anything and uses these globals instead.
void (*g_destroy_panel)(KelvaneHost*, int32_t) = nullptr;
// Records the panel id, then calls the host's destroy_panel.
void watch_destroy_panel(KelvaneHost* host, int32_t panel_id) {
    g_destroyed.push_back(panel_id);
    g_destroy_panel(host, panel_id);
}

TEST_F(StateTest, ShutdownDestroysThePanelBeforeTheMonitor) {
    // Cleared because the globals keep what earlier tests recorded.
    g_destroyed.clear();
    devhost::PluginOptions o;
    // Puts the watcher into the host table that tallyo is loaded with.
    o.adjust_table = [](KelvaneHostTable& t) {
        g_destroy_panel = t.destroy_panel;
        t.destroy_panel = watch_destroy_panel;
    };
    tallyo = &load("tallyo.so", o);
    open_panel();
    const WidgetHandle box = search_box();
    host().roster().shutdown(*tallyo);
    // Shutdown destroyed exactly the open panel, and only once.
    EXPECT_EQ(g_destroyed, std::vector<int32_t>{panel});
    // The old panel's widgets no longer take input after shutdown.
    EXPECT_FALSE(user().type_text(box, "x")) << "nothing of the old panel can be used";
    EXPECT_EQ(logged(LogLevel::info).back(), "Tallyo shut down");
}

TEST_F(StateTest, AClosedPanelIsNotDestroyedAgain) {
    g_destroyed.clear();
    devhost::PluginOptions o;
    o.adjust_table = [](KelvaneHostTable& t) {
        g_destroy_panel = t.destroy_panel;
        t.destroy_panel = watch_destroy_panel;
    };
    tallyo = &load("tallyo.so", o);
    open_panel();
    // The user closes the panel first, so shutdown has no panel left to destroy.
    ASSERT_TRUE(user().close_panel(panel));
    host().frames().run(0.01);
    host().roster().shutdown(*tallyo);
    EXPECT_TRUE(g_destroyed.empty());
}

}  // namespace
}  // namespace kelvane::plugin::tallyo::testing
