// rivulo as a user meets it, loaded from its library into the development
// host on a profile folder: a search on the audio-track service (a local
// imitation) whose tracks are short clips on a loopback server, two results
// queued and played one after the other through the real yt-dlp and FFmpeg,
// a music-streaming track played through the bridge stand-in, and the pane's
// state saved, carried over an unload and a new load, and played again; and
// a link straight to a video whose address has no extension, opened from the
// clipboard and played through the same yt-dlp and FFmpeg.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "devhost/base/key_chord.h"
#include "devhost/services/audio_streams.h"
#include "devhost/services/desktop.h"
#include "devhost/services/log_book.h"
#include "dusklet/dusklet_control.h"
#include "platform/child_process.h"
#include "tests/devhost/host_fixture.h"
#include "tests/rivulo/support/media_checks.h"
#include "tests/rivulo/support/media_server.h"
#include "tests/rivulo/support/service_imitations.h"
#include "tests/rivulo/support/test_files.h"
#include "tests/support/child_process.h"
#include "tests/support/dusklet_faults.h"
#include "tests/support/tls_fixture.h"

namespace {

using namespace kelvane::devhost;
using kelvane::plugin::rivulo::testing::ScopedEnv;
using kelvane::plugin::rivulo::testing::TempDir;
using kelvane::test_support::scripted;

const char* const kYtDlp = "/usr/bin/yt-dlp";
const char* const kClientId = "sc-client";
constexpr int32_t kKeyA = 65;
constexpr int32_t kKeyEscape = 256;

const char* const kCatalogue =
    R"({"tracks":[{"uri":"spotify:track:t01","name":"Harbour Song","artist":"The Kelps","duration_ms":61000}],)"
    R"("liked":["spotify:track:t01"],"library":["spotify:track:t01"]})";

class RivuloEndToEndTest : public kelvane::devhost::testing::DevhostTest {
protected:
    void SetUp() override {
        // FFmpeg and the libraries under it keep allocations for the life of
        // the process. Loaded only by the plug-in, they would go with each
        // unload and the leak check would count what they still held; the
        // test process holds them as a host built with FFmpeg would.
        ASSERT_GT(avformat_version(), 0u);
        ASSERT_TRUE(kelvane::platform::is_runnable_file(kYtDlp)) << "scripts/setup.sh installs yt-dlp";
        isolate_ytdlp(home_, env_);
        // The plug-in probes yt-dlp at start within the 3 s its design allows,
        // and the real program, a Python one, can take longer on a loaded
        // machine. So its version is taken here, without a limit, and the
        // plug-in's yt-dlp answers the probe with it at once and hands
        // everything else to the real program.
        const kelvane::test_support::ChildResult version =
            kelvane::test_support::run_child({kYtDlp, "--version"}, "", home_.path());
        ASSERT_EQ(version.exit_code, 0) << version.err;
        ASSERT_EQ(version.out.find('\''), std::string::npos) << version.out;
        const std::string ytdlp =
            home_.write_script("yt-dlp", "if [ \"$1\" = --version ] && [ $# -eq 1 ]; then printf '%s' '" + version.out +
                                             "'; exit 0; fi\nexec " + kYtDlp + " \"$@\"");
        ASSERT_TRUE(media_.start());
        ASSERT_TRUE(tracks_->running());
        env_.push_back(std::make_unique<ScopedEnv>(
            "KELVANE_RIVULO_SOUNDCLOUD", ("https://127.0.0.1:" + std::to_string(tracks_->base().port)).c_str()));

        const std::string collection =
            R"({"collection":[{"id":101,"title":"Clip One","permalink_url":")" + media_.url("pattern.mp4") +
            R"(","user":{"username":"Loop"}},{"id":102,"title":"Clip Two","permalink_url":")" + media_.url("tone.m4a") +
            R"(","user":{"username":"Loop"}}],"next_href":null})";
        tracks_->add_page("clip", "", scripted(200, collection));

        dusklet_control_reset();
        char error[512] = {};
        ASSERT_EQ(dusklet_control_set_catalogue(kCatalogue, error, sizeof error), 0) << error;

        options.profile_dir = profile_.path();
        ASSERT_EQ(host().service<ConfigStore>().write(
                      "rivulo", R"({"sidebar_open":false,"yt_dlp_path":")" + ytdlp + "\"}", kConfigReplace),
                  ConfigWrite::stored);
        ASSERT_EQ(host().service<Vault>().set("plugin/rivulo", "soundcloud_client_id", kClientId).code, 1);
        char credentials[4096] = {};
        ASSERT_EQ(dusklet_control_issue_credentials(credentials, sizeof credentials), 0);
        ASSERT_EQ(host().service<Vault>().set("plugin/spotify", "credentials", credentials).code, 1);
        ASSERT_NE(host().gl().context(), nullptr) << host().gl().error();
    }

    void TearDown() override {
        // What the plug-in said, for a failure's record in a CI log.
        if (HasFailure()) {
            for (const LogLine& l : host().service<LogBook>().lines()) std::printf("%s\n", format_log_line(l).c_str());
        }
        DevhostTest::TearDown();
        EXPECT_EQ(dusklet_control_check_leaks(), 0);
        for (const std::string& fault : kelvane::test_support::take_dusklet_faults())
            ADD_FAILURE() << "dusklet fault: " << fault;
        dusklet_control_reset();
        media_.stop();
    }

    // The widgets of the newest panel, by what they were built as.
    struct PanelWidgets {
        int32_t id = -1;
        int32_t pane = 0;
        WidgetHandle input = 0, dropdown = 0, results = 0, next = 0, canvas = 0, title = 0, media_state = 0;
    };
    PanelWidgets open_panel(Plugin& p) {
        EXPECT_EQ(host().calls().create_panel(p), std::optional<int32_t>(0));
        PanelWidgets w;
        for (const Panel* panel : host().service<PanelRegistry>().panels()) {
            if (panel->owner == &p && panel->open) w.id = panel->id;
        }
        EXPECT_GE(w.id, 0);
        w.pane = host().service<PanelRegistry>().panel(w.id)->pane;
        auto in_panel = [&](WidgetHandle h) {
            return host().screen().panel_of(h) == host().service<PanelRegistry>().panel(w.id);
        };
        std::vector<WidgetHandle> lists;
        for (const Widget* widget : host().service<WidgetTree>().table().records()) {
            if (!in_panel(widget->handle)) continue;
            if (widget->kind == WidgetKind::text_input) w.input = widget->handle;
            if (widget->kind == WidgetKind::dropdown) w.dropdown = widget->handle;
            if (widget->kind == WidgetKind::list) lists.push_back(widget->handle);
            if (widget->kind == WidgetKind::canvas) w.canvas = widget->handle;
            if (widget->kind == WidgetKind::button && widget->text == "Next") w.next = widget->handle;
            if (widget->kind == WidgetKind::label && widget->text == "Rivulo") w.title = widget->handle;
            if (widget->kind == WidgetKind::label && widget->text == "No media playing") w.media_state = widget->handle;
        }
        std::sort(lists.begin(), lists.end());
        EXPECT_EQ(lists.size(), 4u);  // library, browse, results, queue
        if (lists.size() == 4) w.results = lists[2];
        return w;
    }

    const std::string& text(WidgetHandle h) { return host().service<WidgetTree>().find(h)->text; }

    // Real-time host frames until `pred` holds (the decoders and yt-dlp get
    // real time); false after `seconds` of real time.
    bool frames_until(const std::function<bool()>& pred, double seconds = 90) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            host().frames().run_realtime();
            for (const auto& s : host().service<AudioStreams>().streams_of()) streams_[s->id()] = s;
            if (w_.canvas != 0) {
                if (const CanvasImage* image = host().service<Canvases>().last_image(w_.canvas)) note_picture(*image);
            }
            if (pred()) return true;
        }
        return false;
    }

    // Whether the numbered pattern (red lower left, blue lower right) was on the canvas.
    void note_picture(const CanvasImage& image) {
        bool red = false;
        bool blue = false;
        for (int y = image.height / 2; y < image.height && !(red && blue); y += 4) {
            for (int x = 0; x < image.width; x += 4) {
                const auto p = image.pixel(x, y);
                red = red || (p[0] > 180 && p[1] < 70 && p[2] < 70);
                blue = blue || (p[2] > 180 && p[0] < 70 && p[1] < 70);
            }
        }
        pattern_seen_ = pattern_seen_ || (red && blue);
    }

    // Whether any stream played a second of `hz` on `channel`.
    bool tone_heard(double hz, int channel, double tolerance) {
        for (const auto& [id, s] : streams_) {
            const std::vector<float> pcm = s->consumed();
            const int rate = s->rate();
            const int channels = s->channels();
            if (channel >= channels) continue;
            const size_t frames = pcm.size() / static_cast<size_t>(channels);
            for (size_t first = 0; first + static_cast<size_t>(rate) <= frames;
                 first += static_cast<size_t>(rate / 4)) {
                const auto mono = kelvane::tests::channel_of(pcm, channels, channel, first, static_cast<size_t>(rate));
                if (kelvane::tests::tone_amplitude(mono) > 0.05 &&
                    std::abs(kelvane::tests::tone_frequency(mono, rate) - hz) <= tolerance) {
                    return true;
                }
            }
        }
        return false;
    }

    bool logged(const std::string& line) {
        for (const LogLine& l : host().service<LogBook>().lines()) {
            if (l.source == "rivulo" && l.message == line) return true;
        }
        return false;
    }

    TempDir home_;
    TempDir profile_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    kelvane::tests::MediaServer media_{RIVULO_TEST_MEDIA_DIR};
    std::unique_ptr<rivulo_testkit::ServiceImitation> tracks_ = rivulo_testkit::soundcloud_imitation(kClientId);
    PanelWidgets w_;
    std::map<uint32_t, std::shared_ptr<AudioStream>> streams_;
    bool pattern_seen_ = false;
};

TEST_F(RivuloEndToEndTest, SearchQueuePlayThroughSaveReloadAndPlayAgain) {
    Plugin* p = &load("rivulo.so");
    ASSERT_EQ(p->state(), PluginState::running);
    ASSERT_TRUE(logged("SoundCloud search: API provider registered (vault)"));
    ASSERT_TRUE(logged("Spotify search: bridge provider registered"));
    w_ = open_panel(*p);
    host().frames().run_realtime();

    // The audio-track service, a query and Enter: the results fill.
    const std::vector<std::string>& providers = host().service<WidgetTree>().find(w_.dropdown)->items;
    const auto soundcloud = std::find(providers.begin(), providers.end(), "SoundCloud");
    ASSERT_NE(soundcloud, providers.end());
    ASSERT_TRUE(user().select(w_.dropdown, static_cast<int32_t>(soundcloud - providers.begin())));
    ASSERT_TRUE(user().type_text(w_.input, "clip"));
    ASSERT_TRUE(user().press_key(w_.id, kKeyEnter));
    ASSERT_TRUE(frames_until([&] { return host().service<WidgetTree>().find(w_.results)->list_rows.size() == 2; }, 30));

    // A on both results, back to the player, Next: the first plays, then the second.
    ASSERT_TRUE(user().select(w_.results, 0));
    ASSERT_TRUE(user().press_key(w_.id, kKeyA));
    ASSERT_TRUE(user().select(w_.results, 1));
    ASSERT_TRUE(user().press_key(w_.id, kKeyA));
    ASSERT_TRUE(user().press_key(w_.id, kKeyEscape));
    ASSERT_TRUE(user().click(w_.next));
    ASSERT_TRUE(frames_until([&] { return text(w_.title) == "Clip One" && text(w_.media_state) == "Playing"; }))
        << text(w_.title) << " / " << text(w_.media_state);
    ASSERT_TRUE(frames_until([&] { return text(w_.title) == "Clip Two" && text(w_.media_state) == "Playing"; }))
        << text(w_.title) << " / " << text(w_.media_state);
    ASSERT_TRUE(frames_until([&] { return text(w_.media_state) == "Stopped"; }));
    EXPECT_TRUE(pattern_seen_) << "the first clip's pictures never reached the canvas";
    EXPECT_TRUE(tone_heard(440.0, 0, 8.0)) << "the first clip's left tone";
    EXPECT_TRUE(tone_heard(660.0, 1, 10.0)) << "the first clip's right tone";
    EXPECT_TRUE(tone_heard(1000.0, 0, 15.0)) << "the second clip's tone";
    EXPECT_EQ(media_.count_requests("tone.m4a") > 0, true);

    // A music-streaming search through the stand-in, Enter on its result.
    const std::vector<std::string>& again = host().service<WidgetTree>().find(w_.dropdown)->items;
    const auto spotify = std::find(again.begin(), again.end(), "Spotify");
    ASSERT_NE(spotify, again.end());
    ASSERT_TRUE(user().select(w_.dropdown, static_cast<int32_t>(spotify - again.begin())));
    ASSERT_TRUE(user().replace_text(w_.input, "harbour"));
    ASSERT_TRUE(user().press_key(w_.id, kKeyEnter));
    ASSERT_TRUE(frames_until([&] { return host().service<WidgetTree>().find(w_.results)->list_rows.size() == 1; }, 30));
    const uint64_t before = [&] {
        uint64_t n = 0;
        for (const auto& [id, s] : streams_) n += s->consumed_frames();
        return n;
    }();
    ASSERT_TRUE(user().focus(w_.results));
    ASSERT_TRUE(user().press_key(w_.id, kKeyEnter));
    ASSERT_TRUE(frames_until([&] { return text(w_.media_state) == "Spotify playing"; }, 30)) << text(w_.media_state);
    EXPECT_EQ(text(w_.title), "Harbour Song");
    ASSERT_TRUE(frames_until(
        [&] {
            uint64_t n = 0;
            for (const auto& [id, s] : streams_) n += s->consumed_frames();
            return n >= before + 48000 / 2;
        },
        30))
        << "no sound from the bridge";

    // The pane's state over an unload and a new load on the same profile.
    const std::optional<std::string> state = host().calls().save_state(*p, w_.pane);
    ASSERT_TRUE(state.has_value());
    EXPECT_NE(state->find(R"("url":")" + media_.url("tone.m4a") + "\""), std::string::npos) << *state;
    host().roster().unload(*p);
    streams_.clear();
    w_ = {};

    p = &load("rivulo.so");
    ASSERT_EQ(p->state(), PluginState::running);
    w_ = open_panel(*p);
    const size_t tone_requests = media_.count_requests("tone.m4a");
    ASSERT_TRUE(host().calls().load_state(*p, w_.pane, *state));
    ASSERT_TRUE(frames_until([&] { return text(w_.media_state) == "Playing"; })) << text(w_.media_state);
    EXPECT_GT(media_.count_requests("tone.m4a"), tone_requests);
    // The pane's link plays again, and is what the queue names as playing;
    // the music track that was current waits behind it.
    ASSERT_TRUE(host().calls().run_command("rivulo.queue_status"));
    EXPECT_TRUE(logged("Now playing: " + text(w_.title))) << text(w_.title);
    EXPECT_FALSE(logged("Now playing: Harbour Song"));
    EXPECT_TRUE(logged("  1. Harbour Song"));
}

// yt-dlp answers a link to a file whose address names no media type (the
// server calls it application/octet-stream) with the file itself at the top
// level and no formats: that file plays, pictures and sound.
TEST_F(RivuloEndToEndTest, ADirectLinkWithoutExtensionPlays) {
    Plugin* p = &load("rivulo.so");
    ASSERT_EQ(p->state(), PluginState::running);
    w_ = open_panel(*p);
    host().service<Desktop>().set_clipboard(media_.url("pattern"));
    ASSERT_TRUE(host().calls().run_command("rivulo.open_url_clipboard"));
    ASSERT_TRUE(frames_until([&] { return text(w_.media_state) == "Playing"; })) << text(w_.media_state);
    // Played to its end, as a file of its length plays.
    ASSERT_TRUE(frames_until([&] { return text(w_.media_state) == "Stopped"; })) << text(w_.media_state);
    EXPECT_TRUE(pattern_seen_) << "the clip's pictures never reached the canvas";
    EXPECT_TRUE(tone_heard(440.0, 0, 8.0)) << "the clip's left tone";
}

}  // namespace
