// The panel on the development host: what it shows, how it follows the file
// and the user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tallyo/plugin_fixture.h"

namespace kelvane::plugin::tallyo::testing {
namespace {

using devhost::ConfigStore;
using devhost::LogLevel;
using devhost::WidgetKind;
using Texts = std::vector<std::string>;
const std::string kDash = " \xE2\x80\x94 ";

class PanelTest : public PluginTest {};

// Replaces every occurrence of what. The search resumes after the inserted text, so a replacement
// that contains what is not replaced again. Here it turns the temporary directory into DIR, so the
// expected dump does not depend on where the test runs.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

TEST_F(PanelTest, WidgetTree) {
    load_showing(dir.write("app.log", "INFO up\nERROR down\n"));
    open_panel();
    // The header holds the search box, the back and forward buttons and the Follow checkbox. The
    // scroll view's column has one coloured label per line, and the footer label is the status.
    EXPECT_EQ(replaced(devhost::dump_panel(host(), panel), dir.path(), "DIR"),
              "panel 0 \"Tallyo\" placement=tab size=0.5 pane=1 plugin=tallyo [open, focused]\n"
              "  header_footer #9 header=36 footer=24\n"
              "    header: row #5 spacing=8\n"
              "      text_input #1 \"\" placeholder=\"Search...\" on: text\n"
              "      button #2 \"\xE2\x97\x80\" style=2 on: click\n"
              "      button #3 \"\xE2\x96\xB6\" style=2 on: click\n"
              "      checkbox #4 [ ] \"Follow\" on: toggle\n"
              "    body: scroll_view #7\n"
              "      column #6 spacing=0\n"
              "        label #10 \"    1 INFO up\" style=0 color=#6bcb77ff\n"
              "        label #11 \"    2 ERROR down\" style=0 color=#ff6b6bff\n"
              "    footer: label #8 \"DIR/app.log \xE2\x80\x94 2 lines\" style=3\n");
}

TEST_F(PanelTest, LinesAreNumberedInFiveColumns) {
    std::string text;
    for (int i = 1; i <= 123456; ++i) text += i == 7 ? "seventh\n" : i == 123456 ? "last\n" : "\n";
    load_showing(dir.write("app.log", text));
    open_panel();
    auto labels = line_label_texts();
    ASSERT_EQ(labels.size(), 123456u);
    EXPECT_EQ(labels[0], "    1 ");
    EXPECT_EQ(labels[6], "    7 seventh");
    EXPECT_EQ(labels[99998], "99999 ");
    EXPECT_EQ(labels[123455], "123456 last");
}

TEST_F(PanelTest, LevelColoursAndOnlyTheCurrentMatchInTheMatchColour) {
    load_showing(dir.write("app.log", "DEBUG x\nINFO x\nWARN x\nERROR x\nplain x\nplain y\n"));
    open_panel();
    auto colours = [&] {
        std::vector<uint32_t> out;
        for (const devhost::Widget* w : line_labels()) out.push_back(w->text_color.value_or(0));
        return out;
    };
    // Level colours in file order: debug, info, warning and error, then the same plain colour for
    // both lines without a marker.
    const std::vector<uint32_t> levels = {0x8B8B8BFF, 0x6BCB77FF, 0xFFD93DFF, 0xFF6B6BFF, 0xCCCCCCFF, 0xCCCCCCFF};
    EXPECT_EQ(colours(), levels);

    ASSERT_TRUE(user().type_text(search_box(), "x"));
    host().frames().run(0.01);
    std::vector<uint32_t> want = levels;
    want[0] = 0xFFD93DFF;  // the first match is current; the other matches keep their colours
    EXPECT_EQ(colours(), want);

    // From match index 0, three steps forward and one back leave index 2, the third match, so the
    // status below reads 3/5.
    ASSERT_TRUE(user().click(devhost::find_by_text(host(), "\xE2\x96\xB6", WidgetKind::button)));
    ASSERT_TRUE(user().click(devhost::find_by_text(host(), "\xE2\x96\xB6", WidgetKind::button)));
    ASSERT_TRUE(user().click(devhost::find_by_text(host(), "\xE2\x96\xB6", WidgetKind::button)));
    ASSERT_TRUE(user().click(devhost::find_by_text(host(), "\xE2\x97\x80", WidgetKind::button)));
    host().frames().run(0.01);
    want = levels;
    want[2] = 0xFFD93DFF;
    EXPECT_EQ(colours(), want);
    EXPECT_EQ(status(), dir.file("app.log") + kDash + "3/5 matches | 6 lines");
}

TEST_F(PanelTest, StatusLine) {
    const std::string log = dir.write("app.log", "one\ntwo\nthree\n");
    const std::string empty = dir.write("empty.log", "");
    struct Case {
        const char* what;
        std::string file;
        std::string query;
        bool follow;
        std::string want;
    };
    // Lines two and three contain t, so that query gives two matches with the first one current:
    // 1/2.
    const Case cases[] = {
        {"no file", dir.file("missing.log"), "", false,
         "Cannot read file: " + dir.file("missing.log") + " (no such file)"},
        {"empty file", empty, "", false, empty + kDash + "empty"},
        {"lines", log, "", false, log + kDash + "3 lines"},
        {"lines, follow", log, "", true, log + kDash + "3 lines | FOLLOW"},
        {"query without matches", log, "zzz", false, log + kDash + "0/0 matches | 3 lines"},
        {"query with matches, follow", log, "t", true, log + kDash + "1/2 matches | 3 lines | FOLLOW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load_showing(c.file);
        open_panel();
        if (!c.query.empty()) {
            ASSERT_TRUE(user().replace_text(search_box(), c.query));
        }
        if (c.follow) {
            ASSERT_TRUE(user().toggle(devhost::find_by_text(host(), "Follow", WidgetKind::checkbox)));
        }
        host().frames().run(0.01);
        EXPECT_EQ(status(), c.want);
        // The plug-in is unloaded at the end of each case, so every case starts from its own load
        // with its own file.
        host().roster().unload(*tallyo);
    }
}

TEST_F(PanelTest, TypingRebuildsOnTheNextFrame) {
    load_showing(dir.write("app.log", "alpha\nbeta\n"));
    open_panel();
    // A label's handle identifies the widget, so a new handle on the first label shows the list
    // was rebuilt.
    const WidgetHandle first = line_labels().at(0)->handle;
    ASSERT_TRUE(user().type_text(search_box(), "beta"));
    EXPECT_EQ(line_labels().at(0)->handle, first) << "not rebuilt before the frame";
    host().frames().run(0.01);
    EXPECT_NE(line_labels().at(0)->handle, first);
    EXPECT_EQ(line_labels().at(1)->text_color, 0xFFD93DFFu);
    EXPECT_EQ(status(), dir.file("app.log") + kDash + "1/1 matches | 2 lines");
}

TEST_F(PanelTest, OpeningOnALoadedFileBuildsItsLinesOnce) {
    load_showing(dir.write("app.log", "alpha\nbeta\n"));
    open_panel();
    auto handles = [&] {
        std::vector<WidgetHandle> out;
        for (const devhost::Widget* w : line_labels()) out.push_back(w->handle);
        return out;
    };
    const std::vector<WidgetHandle> built = handles();
    ASSERT_EQ(built.size(), 2u);
    host().frames().run(0.01);
    // The handles are unchanged, so the first frame after opening kept the labels built when the
    // panel opened.
    EXPECT_EQ(handles(), built) << "the first frame kept the labels made when the panel opened";
}

TEST_F(PanelTest, FollowScrollsToTheEndAfterEveryRebuild) {
    const std::string file = dir.write("app.log", "a\n");
    load_showing(file);
    open_panel();
    // Counts the panel's requests to scroll the view to its end.
    auto scrolls = [&] { return widget(scroll_view()).scroll_to_end_requests; };
    host().frames().run(0.01);
    EXPECT_EQ(scrolls(), 0) << "follow is off";

    ASSERT_TRUE(user().toggle(devhost::find_by_text(host(), "Follow", WidgetKind::checkbox)));
    // Switching follow on requests a scroll at once, without waiting for a frame.
    EXPECT_EQ(scrolls(), 1) << "switching it on scrolls at once";
    ASSERT_TRUE(user().type_text(search_box(), "a"));
    host().frames().run(0.01);
    EXPECT_EQ(scrolls(), 2) << "a rebuild after typing";
    append_to(dir.file("app.log"), "b\n");
    // Within one second of host time the panel reads the appended line, rebuilds, and scrolls
    // again because follow is on.
    run_seconds(1.0);
    EXPECT_EQ(line_label_texts(), (Texts{"    1 a", "    2 b"}));
    EXPECT_EQ(scrolls(), 3) << "a rebuild after the file grew";
    run_seconds(2.0);
    // Two more seconds with no change to the file bring no rebuild, so the count stays at 3.
    EXPECT_EQ(scrolls(), 3) << "nothing rebuilt, nothing scrolled";
}

TEST_F(PanelTest, ClosingStopsTheReloadAndReopeningResumesIt) {
    const std::string file = dir.write("app.log", "first\n");
    load_showing(file);
    open_panel();
    // While the panel is closed, the line appended during the next three seconds is not read.
    ASSERT_TRUE(user().close_panel(panel));
    host().frames().run(0.01);
    append_to(dir.file("app.log"), "second\n");
    run_seconds(3.0);

    open_panel();
    // Reopening first shows the lines kept from before closing; the appended line appears only
    // after the reload runs again.
    EXPECT_EQ(line_label_texts(), Texts{"    1 first"}) << "the lines kept in memory";
    run_seconds(1.0);
    EXPECT_EQ(line_label_texts(), (Texts{"    1 first", "    2 second"}));
}

// Has the signature of create_widget_panel and returns -1, a refusal, for any arguments.
int32_t refuse_panel(KelvaneHost*, const char*, float, const char*) {
    return -1;
}

TEST_F(PanelTest, ARefusedPanelReportsFailure) {
    const std::string file = dir.write("app.log", "x\n");
    devhost::PluginOptions o;
    // Only this plug-in's host table sends create_widget_panel to refuse_panel.
    o.adjust_table = [](KelvaneHostTable& t) { t.create_widget_panel = refuse_panel; };
    // The config naming the file is stored under the plug-in's name before the load, replacing any
    // earlier one.
    EXPECT_EQ(host().service<ConfigStore>().write("tallyo", "{\"file\":\"" + file + "\"}", kConfigReplace),
              devhost::ConfigWrite::stored);
    devhost::Plugin& p = load("tallyo.so", o);
    // Two attempts show that the refusal is returned on each request and logged each time, not
    // only once.
    EXPECT_EQ(host().calls().create_panel(p), -1);
    EXPECT_EQ(host().calls().create_panel(p), -1);
    EXPECT_EQ(logged(LogLevel::error), (Texts{"Failed to create widget panel", "Failed to create widget panel"}));
}

}  // namespace
}  // namespace kelvane::plugin::tallyo::testing
