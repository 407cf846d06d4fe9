// Nothing thrown inside rivulo crosses into its callers: a command that throws
// and each music-bridge callback that throws (on the bridge's own thread) is
// logged once with the plug-in's name and contained, and the host, the bridge
// and the plug-in go on.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "devhost/services/audio_streams.h"
#include "dusklet/dusklet_control.h"
#include "tests/rivulo/plugin/plugin_fixture.h"

namespace rivulo_plugin_test {
namespace {

using namespace kelvane::devhost;
using namespace kelvane::plugin::rivulo;

// The host's clipboard, with one read that runs out of memory once armed.
std::atomic<bool> g_clipboard_throws{false};
const char* (*g_real_clipboard)(KelvaneHost*) = nullptr;
const char* clipboard_or_throw(KelvaneHost* host) {
    if (g_clipboard_throws.exchange(false)) throw std::bad_alloc();
    return g_real_clipboard(host);
}

// The bridge callback ("audio" or "state") that throws once, or none.
std::atomic<const char*> g_callback_throws{nullptr};
void throw_when_armed(const char* callback) {
    const char* armed = g_callback_throws.load();
    if (armed == nullptr || std::string(armed) != callback) return;
    g_callback_throws.store(nullptr);
    throw std::runtime_error(std::string("thrown in ") + callback);
}

class BoundaryTest : public RivuloPluginTest {
protected:
    void SetUp() override {
        RivuloPluginTest::SetUp();
        g_clipboard_throws = false;
        g_callback_throws = nullptr;
    }
    void TearDown() override {
        // Process-wide: no later test may find it.
        SpotifyBackend::set_callback_hook(nullptr);
        RivuloPluginTest::TearDown();
    }

    std::vector<std::string> errors() {
        std::vector<std::string> out;
        for (const std::string& line : rivulo_log()) {
            if (line.rfind("ERROR ", 0) == 0) out.push_back(line);
        }
        return out;
    }

    // Frames the host's one music stream has been given so far.
    uint64_t frames_written() {
        const auto streams = host().service<AudioStreams>().streams_of();
        if (streams.size() != 1) {
            ADD_FAILURE() << streams.size() << " audio streams";
            return 0;
        }
        return streams[0]->consumed_frames() + streams[0]->buffered_frames();
    }
};

TEST_F(BoundaryTest, ACommandThatThrowsIsLoggedOnceAndTheNextCommandAndFramesRun) {
    ytdlp_plays_test_media();
    start([](KelvaneHostTable& t) {
        g_real_clipboard = t.get_clipboard_text;
        t.get_clipboard_text = &clipboard_or_throw;
    });
    host().service<Desktop>().set_clipboard("https://media.test/tone.m4a");
    // One command that needs only the host, one that works on the plug-in object.
    for (const char* command : {"rivulo.set_youtube_api_key", "rivulo.open_url_clipboard"}) {
        SCOPED_TRACE(command);
        const size_t before = errors().size();
        const size_t lines = rivulo_log().size();
        g_clipboard_throws = true;
        EXPECT_TRUE(run(command));
        EXPECT_FALSE(g_clipboard_throws) << "the command did not read the clipboard";
        const std::vector<std::string> after = errors();
        EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<std::ptrdiff_t>(before), after.end()),
                  std::vector<std::string>{"ERROR command " + std::string(command) + " stopped: std::bad_alloc"});
        EXPECT_EQ(rivulo_log().size(), lines + 1) << "the command went no further";
    }
    EXPECT_EQ(host().service<Vault>().peek("plugin/rivulo", "youtube_api_key"), std::nullopt);
    EXPECT_EQ(panel_count(), 0u);

    // The same commands run again, and frames play what they opened.
    ASSERT_TRUE(run("rivulo.set_youtube_api_key"));
    EXPECT_EQ(host().service<Vault>().peek("plugin/rivulo", "youtube_api_key"), "https://media.test/tone.m4a");
    ASSERT_TRUE(run("rivulo.open_url_clipboard"));
    ASSERT_EQ(panel_count(), 1u);
    EXPECT_TRUE(frames_until([&] { return entry(0).session->state() == PlaybackState::playing; }));
    EXPECT_EQ(errors().size(), 2u);
}

TEST_F(BoundaryTest, EachBridgeCallbackThatThrowsIsLoggedOnceOnItsThreadAndPlaybackGoesOn) {
    bridge_connects_at_start();
    dusklet_control_set_manual_clock(1);
    start();
    ASSERT_NE(object()->spotify, nullptr);
    SpotifyBackend& backend = *object()->spotify;
    ASSERT_TRUE(backend.is_connected());
    SpotifyBackend::set_callback_hook(&throw_when_armed);

    // The state of the new track is lost with its callback; the next one arrives.
    g_callback_throws = "state";
    std::string error;
    ASSERT_TRUE(backend.play_track("spotify:track:t01", &error)) << error;
    ASSERT_EQ(dusklet_control_sync(), 0);
    EXPECT_EQ(errors(), std::vector<std::string>{"ERROR the bridge's state callback stopped: thrown in state"});
    EXPECT_EQ(backend.playback_snapshot().track_name, "");
    dusklet_control_emit_state(0);
    ASSERT_EQ(dusklet_control_sync(), 0);
    EXPECT_EQ(backend.playback_snapshot().track_name, "Harbour Song");

    // An audio block that throws counts as taken (dropped, as without an
    // output): the bridge moves on and the next block reaches the host.
    g_callback_throws = "audio";
    ASSERT_EQ(dusklet_control_advance(10), 0);
    EXPECT_EQ(errors(), (std::vector<std::string>{"ERROR the bridge's state callback stopped: thrown in state",
                                                  "ERROR the bridge's audio callback stopped: thrown in audio"}));
    EXPECT_EQ(frames_written(), 0u);
    EXPECT_EQ(backend.position_ms(), 10);
    ASSERT_EQ(dusklet_control_advance(10), 0);
    EXPECT_EQ(frames_written(), 480u);
    EXPECT_EQ(backend.position_ms(), 20);

    // The next frame tells the host what plays.
    host().frames().run(1.0 / 60);
    const std::vector<AudioStreamMetadata> pushed = host().service<AudioStreams>().metadata_calls();
    ASSERT_FALSE(pushed.empty());
    EXPECT_EQ(pushed.back().title, "Harbour Song");
    EXPECT_EQ(errors().size(), 2u);
}

}  // namespace
}  // namespace rivulo_plugin_test
