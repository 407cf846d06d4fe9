// What arrives from outside, through the whole plug-in: a page address with
// credentials and tokens (the log names it without them, while yt-dlp and
// FFmpeg get it whole), a resolver answer whose media address would read the
// local disk, and a title of megabytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "devhost/services/widget_tree.h"
#include "rivulo/model/display_text.h"
#include "rivulo/player/media_player.h"
#include "tests/rivulo/plugin/plugin_fixture.h"
#include "tests/rivulo/support/media_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace rivulo_plugin_test {
namespace {

using namespace kelvane::devhost;
using namespace kelvane::plugin::rivulo;

class OutsideInputTest : public RivuloPluginTest {
protected:
    PlaybackSession& session() { return *entry(0).session; }
    // Frames until the session is in `state`, a frame each look. Resolving ten
    // megabytes takes a sanitized build a while: the deadline is only there so
    // that a broken test ends. Frames back to back would only take the
    // resolver's core while it parses.
    bool frames_until_state(PlaybackState state) {
        return kelvane::test_support::wait_until(
            [&] {
                if (session().state() == state) return true;
                host().frames().run(0.05);
                return session().state() == state;
            },
            std::chrono::minutes(2));
    }
    // The longest text or list item of any widget.
    size_t longest_widget_text() {
        size_t longest = 0;
        for (const Widget* widget : host().service<WidgetTree>().table().records()) {
            longest = std::max(longest, widget->text.size());
            for (const std::string& item : widget->items) longest = std::max(longest, item.size());
        }
        return longest;
    }
    bool some_widget_shows(const std::string& text) {
        for (const Widget* widget : host().service<WidgetTree>().table().records()) {
            if (widget->text == text) return true;
        }
        return false;
    }

    kelvane::test_support::TempDir scratch_;
};

TEST_F(OutsideInputTest, NoLineOfAWholePlayNamesTheAddressesCredentialsOrTokens) {
    kelvane::tests::MediaServer media(RIVULO_TEST_MEDIA_DIR);
    ASSERT_TRUE(media.start());
    const std::string given = scratch_.file("addresses");
    // yt-dlp names the page it failed on in its error output, as the real one does.
    ytdlp_runs("printf '%s\\n' \"$url\" >> '" + given +
               "'\n"
               "case \"$url\" in *fail*) echo \"ERROR: [generic] Unable to download webpage: $url (caused by "
               "<urlopen error [Errno 111]>)\" >&2; exit 1;; esac\n"
               "printf '{\"title\":\"Clip\",\"webpage_url\":\"%s\",\"formats\":[{\"format_id\":\"0\",\"url\":\"%s\","
               "\"height\":120,\"vcodec\":\"avc1\",\"acodec\":\"mp4a\"}]}\\n' \"$url\" '" +
               media.url("pattern.mp4") + "?sig=SECRET-SIG&expire=1'\n");
    start();

    const std::string failing = "https://viewer:SECRET-PASS@video.example/fail/watch?t=SECRET-T#SECRET-FRAG";
    host().service<Desktop>().set_clipboard(failing);
    ASSERT_TRUE(run("rivulo.open_url_clipboard"));
    ASSERT_TRUE(frames_until_state(PlaybackState::error));

    const std::string page = "https://viewer:SECRET-PASS@video.example/watch?t=SECRET-T#SECRET-FRAG";
    host().service<Desktop>().set_clipboard(page);
    ASSERT_TRUE(run("rivulo.open_url_clipboard"));
    ASSERT_TRUE(frames_until_state(PlaybackState::playing));
    ASSERT_TRUE(run("rivulo.reload"));  // a background refresh of what plays
    ASSERT_EQ(session().state(), PlaybackState::refreshing);
    ASSERT_TRUE(frames_until_state(PlaybackState::playing));
    ASSERT_TRUE(frames_until_state(PlaybackState::stopped));  // to the end of the media
    EXPECT_TRUE(session().stopped_at_end());

    const std::vector<std::string> lines = rivulo_log();
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
        EXPECT_EQ(line.find("viewer"), std::string::npos) << line;
    }
    // Each kind of line is there, naming the page as the log names addresses.
    for (const char* wanted : {"INFO Opening clipboard URL: https://video.example/watch",
                               "INFO [session 1] URL set: https://video.example/watch",
                               "INFO [session 1] Resolving (gen 2): https://video.example/watch",
                               "INFO [session 1] Refreshing (gen 3): https://video.example/watch",
                               "INFO [resolver] Resolve started: session=1 gen=2 url=https://video.example/watch",
                               "INFO [resolver] Resolve started: session=1 gen=3 url=https://video.example/watch"}) {
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(wanted)), 1) << wanted;
    }
    EXPECT_EQ(count_lines_with("stderr: ERROR: [generic] Unable to download webpage: "
                               "https://video.example/fail/watch (caused by <urlopen error [Errno 111]>)"),
              1);
    EXPECT_EQ(count_lines_with(" -- https://video.example/watch"), 2);  // the two runs of yt-dlp on the page
    EXPECT_EQ(count_lines_with("via http://127.0.0.1:" + std::to_string(media.port()) + "/pattern.mp4"), 2);

    // What yt-dlp and FFmpeg were given stayed whole.
    EXPECT_EQ(kelvane::test_support::read_file(given), failing + "\n" + page + "\n" + page + "\n");
    EXPECT_GE(media.count_requests("pattern.mp4"), 2u);
}

TEST_F(OutsideInputTest, AResolverAnswerNamingALocalFileIsRefusedBeforeAnythingOpensIt) {
    ytdlp_runs(std::string("printf '{\"title\":\"Local\",\"formats\":[{\"format_id\":\"0\",\"url\":\"file://") +
               RIVULO_TEST_MEDIA_DIR +
               "/pattern.mp4\",\"height\":120,\"vcodec\":\"avc1\",\"acodec\":\"mp4a\"}]}\\n'\n");
    start();
    open_panel();
    session().open_url("https://video.example/local");
    ASSERT_TRUE(frames_until_state(PlaybackState::error));
    EXPECT_EQ(session().last_error().kind, ErrorKind::playback_open_failed);
    EXPECT_EQ(session().last_error().message, "Media address refused: only http and https are played");
    EXPECT_TRUE(logged("ERROR [session 1] Refused media address with scheme \"file\": only http and https are played"));
    EXPECT_TRUE(session().player() == nullptr || !session().player()->is_open());
    EXPECT_EQ(session().video_frame(), nullptr);
    // The panel shows why.
    EXPECT_TRUE(frames_until([&] { return some_widget_shows(session().last_error().message); }));
}

TEST_F(OutsideInputTest, ATitleOfTenMegabytesReachesThePanelCutOnACharacterBoundary) {
    // "a", then "é" (two bytes) to ten megabytes: the cut falls inside a character.
    ytdlp_runs(std::string("printf '{\"title\":\"a'\n"
                           "yes 'é' | head -n 5242880 | tr -d '\\n'\n"
                           "printf '\",\"channel\":\"c\",\"formats\":[{\"format_id\":\"0\",\"url\":\"") +
               RIVULO_TEST_MEDIA_DIR +
               "/pattern.mp4\",\"height\":120,\"vcodec\":\"avc1\",\"acodec\":\"mp4a\"}]}\\n'\n");
    start();
    open_panel();
    session().open_url("https://video.example/long");
    ASSERT_TRUE(frames_until_state(PlaybackState::playing)) << ::testing::PrintToString(rivulo_log());
    std::string want = "a";
    while (want.size() + 2 <= kDisplayTextBytes) want += "\xC3\xA9";
    EXPECT_EQ(session().resolved().title, want);
    EXPECT_TRUE(frames_until([&] { return some_widget_shows(want); }));
    // A label may put its own few words around the title ("Now playing: ").
    constexpr size_t kLabelWords = 64;
    EXPECT_LE(longest_widget_text(), kDisplayTextBytes + kLabelWords);
}

}  // namespace
}  // namespace rivulo_plugin_test
