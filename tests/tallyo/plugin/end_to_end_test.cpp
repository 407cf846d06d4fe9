// The stand-in terminal with its profile in the application-data folder
// writes its log where the terminal does; tallyo shows and follows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tallyo/plugin_fixture.h"

namespace kelvane::plugin::tallyo::testing {
namespace {

using devhost::LogBook;

// Each test loads the tallyo.so plug-in into a host from PluginTest and checks it through that
// host's widgets and services.
class EndToEndTest : public PluginTest {};

TEST_F(EndToEndTest, ShowsAndFollowsTheHostsOwnLog) {
    // With the profile under dir, the host's LogBook writes to kelvane/logs/kelvane.log there, so
    // the file tallyo shows is the one the host itself writes.
    options.profile_dir = dir.file("kelvane");
    ASSERT_EQ(host().service<LogBook>().file_path(), dir.file("kelvane/logs/kelvane.log"));
    tallyo = &load("tallyo.so");
    open_panel();
    ASSERT_TRUE(user().toggle(devhost::find_by_text(host(), "Follow", devhost::WidgetKind::checkbox)));
    // A second of frames lets the once-a-second re-read pick up what was written since the load.
    run_seconds(1.0);
    auto labels = line_label_texts();
    ASSERT_FALSE(labels.empty());
    EXPECT_NE(labels.back().find("[tallyo] Tallyo initialized (v2 widget)"), std::string::npos) << labels.back();
    EXPECT_EQ(line_labels().back()->text_color, 0x6BCB77FFu) << "an INFO line";

    host().service<LogBook>().add(devhost::LogLevel::warn, "devhost", "a new line from the host", "host");
    run_seconds(1.0);
    labels = line_label_texts();
    EXPECT_NE(labels.back().find("WARN [devhost] a new line from the host"), std::string::npos) << labels.back();
    EXPECT_EQ(line_labels().back()->text_color, 0xFFD93DFFu);
    // At least two: one when Follow was turned on and more as new lines arrive while following.
    EXPECT_GE(widget(scroll_view()).scroll_to_end_requests, 2);
    // The warn line the host adds through its LogBook does not count here; tallyo itself warned of
    // nothing.
    EXPECT_TRUE(logged(devhost::LogLevel::warn).empty());
}

}  // namespace
}  // namespace kelvane::plugin::tallyo::testing
