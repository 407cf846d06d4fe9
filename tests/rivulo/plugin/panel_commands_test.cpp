// The commands that act on a panel, run through the host as the user would.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/rivulo/plugin/plugin_fixture.h"
#include "tests/rivulo/support/scripted_search_provider.h"
#include "tests/support/param_name.h"

namespace rivulo_plugin_test {
namespace {

using namespace kelvane::devhost;
using namespace kelvane::plugin::rivulo;

class PanelCommandsTest : public RivuloPluginTest {};

TEST_F(PanelCommandsTest, OpenPanelTwiceOpensTwoPanels) {
    start();
    ASSERT_TRUE(run("rivulo.open_panel"));
    ASSERT_TRUE(run("rivulo.open_panel"));
    ASSERT_EQ(panel_count(), 2u);
    EXPECT_NE(entry(0).panel->id(), entry(1).panel->id());
    EXPECT_EQ(entry(1).session->session_id(), 2u);
}

TEST_F(PanelCommandsTest, ARefusedPanelIsAnError) {
    start([](KelvaneHostTable& t) {
        t.create_widget_panel = [](KelvaneHost*, const char*, float, const char*) { return -1; };
    });
    ASSERT_TRUE(run("rivulo.open_panel"));
    EXPECT_EQ(rivulo_log().back(), "ERROR Failed to create rivulo panel");
    host().service<Desktop>().set_clipboard("https://video.example/v");
    ASSERT_TRUE(run("rivulo.open_url_clipboard"));
    EXPECT_EQ(rivulo_log().back(), "ERROR open_url_clipboard: failed to create panel");
}

struct ClipboardCase {
    const char* what;
    std::optional<std::string> clipboard;
    std::string line;    // the last "rivulo" line
    std::string opened;  // the session's address afterwards
};

class OpenUrlClipboardTest : public PanelCommandsTest, public ::testing::WithParamInterface<ClipboardCase> {};

TEST_P(OpenUrlClipboardTest, Clipboard) {
    const ClipboardCase& c = GetParam();
    start();
    PanelEntry& e = open_panel();
    host().service<Desktop>().set_clipboard(c.clipboard);
    ASSERT_TRUE(run("rivulo.open_url_clipboard"));
    const std::vector<std::string> log = rivulo_log();
    std::string line = log.back();
    for (const std::string& l : log) {
        if (l.find("clipboard") != std::string::npos) line = l;
    }
    EXPECT_EQ(line, c.line) << c.what;
    EXPECT_EQ(e.session->url(), c.opened) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, OpenUrlClipboardTest,
    ::testing::Values(ClipboardCase{"blanks and a line break around", std::string("  https://video.example/v \r\n"),
                                    "INFO Opening clipboard URL: https://video.example/v", "https://video.example/v"},
                      ClipboardCase{"www without a scheme", std::string("www.video.example/v"),
                                    "INFO Opening clipboard URL: www.video.example/v", "www.video.example/v"},
                      ClipboardCase{"tokens in query and fragment stay out of the log",
                                    std::string("https://video.example/watch?v=1&token=SECRET#t=SECRET2"),
                                    "INFO Opening clipboard URL: https://video.example/watch",
                                    "https://video.example/watch?v=1&token=SECRET#t=SECRET2"},
                      ClipboardCase{"another scheme", std::string("ftp://video.example/v"),
                                    "WARN open_url_clipboard: clipboard text is not a URL", ""},
                      ClipboardCase{"scheme in capitals", std::string("HTTPS://video.example/v"),
                                    "WARN open_url_clipboard: clipboard text is not a URL", ""},
                      ClipboardCase{"only blanks", std::string(" \r\n\t "),
                                    "WARN open_url_clipboard: clipboard is empty", ""},
                      ClipboardCase{"no text", std::nullopt, "WARN open_url_clipboard: clipboard is empty", ""}),
    [](const ::testing::TestParamInfo<ClipboardCase>& param) {
        return kelvane::test_support::param_name(param.param.what);
    });

TEST_F(PanelCommandsTest, OpenUrlClipboardWithoutAPanelOpensOneAndPlaysThere) {
    ytdlp_plays_test_media();
    start();
    host().service<Desktop>().set_clipboard("https://media.test/tone.m4a\n");
    ASSERT_TRUE(run("rivulo.open_url_clipboard"));
    ASSERT_EQ(panel_count(), 1u);
    EXPECT_EQ(entry(0).session->url(), "https://media.test/tone.m4a");
    EXPECT_TRUE(frames_until([&] { return entry(0).session->state() == PlaybackState::playing; }));
}

TEST_F(PanelCommandsTest, PlaybackCommandsActOnTheActiveSessionOnly) {
    ytdlp_plays_test_media();
    start();
    // Nothing to act on: nothing happens and nothing is said.
    const size_t lines = rivulo_log().size();
    for (const char* c :
         {"rivulo.pause_resume", "rivulo.stop", "rivulo.reload", "rivulo.quality_cycle", "rivulo.search_open",
          "rivulo.search_close", "rivulo.search_provider_cycle", "rivulo.search_live_only_toggle"}) {
        ASSERT_TRUE(run(c));
    }
    EXPECT_EQ(rivulo_log().size(), lines);

    PanelEntry& a = open_panel();
    PanelEntry& b = open_panel();
    host().screen().set_focused_panel(a.panel->id());
    a.session->open_url("https://media.test/pattern.mp4");
    ASSERT_TRUE(frames_until([&] { return a.session->state() == PlaybackState::playing; }));
    ASSERT_TRUE(run("rivulo.pause_resume"));
    EXPECT_EQ(a.session->state(), PlaybackState::paused);
    ASSERT_TRUE(run("rivulo.pause_resume"));
    EXPECT_EQ(a.session->state(), PlaybackState::playing);
    ASSERT_TRUE(run("rivulo.quality_cycle"));
    EXPECT_EQ(a.session->quality_policy(), QualityPolicy::p1080);
    EXPECT_EQ(b.session->quality_policy(), QualityPolicy::automatic);
    ASSERT_TRUE(run("rivulo.reload"));
    EXPECT_EQ(a.session->state(), PlaybackState::refreshing);
    ASSERT_TRUE(frames_until([&] { return a.session->state() == PlaybackState::playing; }));
    ASSERT_TRUE(run("rivulo.stop"));
    EXPECT_EQ(a.session->state(), PlaybackState::stopped);
    EXPECT_EQ(b.session->state(), PlaybackState::idle);

    // Without focus the newest panel takes them.
    host().screen().set_focused_panel(-1);
    ASSERT_TRUE(run("rivulo.quality_cycle"));
    EXPECT_EQ(b.session->quality_policy(), QualityPolicy::p1080);
}

TEST_F(PanelCommandsTest, SearchCommandsActOnTheActivePanelWhileItsSearchIsOpen) {
    start();
    PanelEntry& a = open_panel();
    PanelEntry& b = open_panel();
    object()->search_service->add_provider(
        std::make_unique<rivulo_testkit::ScriptedSearchProvider>(ProviderKind::twitch, "Twitch"));
    host().screen().set_focused_panel(b.panel->id());
    ASSERT_EQ(b.search_model->state, SearchState::closed);
    const ProviderKind before = b.search_model->provider;
    ASSERT_TRUE(run("rivulo.search_provider_cycle"));
    ASSERT_TRUE(run("rivulo.search_live_only_toggle"));
    EXPECT_EQ(b.search_model->provider, before);
    EXPECT_FALSE(b.search_model->live_only);

    ASSERT_TRUE(run("rivulo.search_open"));
    EXPECT_NE(b.search_model->state, SearchState::closed);
    EXPECT_EQ(b.panel->current_view(), PanelView::search);
    EXPECT_EQ(a.search_model->state, SearchState::closed);
    ASSERT_TRUE(run("rivulo.search_provider_cycle"));
    EXPECT_NE(b.search_model->provider, before);
    ASSERT_TRUE(run("rivulo.search_live_only_toggle"));
    EXPECT_TRUE(b.search_model->live_only);
    ASSERT_TRUE(run("rivulo.search_close"));
    EXPECT_EQ(b.search_model->state, SearchState::closed);
    EXPECT_EQ(a.search_model->provider, before);
}

}  // namespace
}  // namespace rivulo_plugin_test
