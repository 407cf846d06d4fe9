// A panel's whole road inside the development host: the real yt-dlp resolves
// media served on loopback, the session picks and plays a variant to its
// end, the sound reaches the host's audio stream and the canvas shows the
// pictures through the video surface.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devhost/services/audio_streams.h"
#include "media-common/video_render_surface.h"
#include "platform/child_process.h"
#include "plugin_support/gl_loader.h"
#include "plugin_support/gl_state_guard.h"
#include "rivulo/model/service_log.h"
#include "rivulo/player/media_player.h"
#include "tests/devhost/host_fixture.h"
#include "tests/rivulo/session/session_driver.h"
#include "tests/rivulo/support/decoder_wait.h"
#include "tests/rivulo/support/media_checks.h"
#include "tests/rivulo/support/media_server.h"
#include "tests/rivulo/support/test_files.h"

namespace kelvane::plugin::rivulo::testing {
namespace {

using devhost::Canvases;
using devhost::LogBook;
using media::VideoDrawParams;
using media::VideoRenderSurface;

const char* const kYtDlp = "/usr/bin/yt-dlp";

// A stand-in for the plug-in object: the resolver, one panel with a session
// and a canvas, the drain and the session steps in on_frame, the picture
// drawn in the canvas's draw callback.
struct PlayerApp {
    KelvaneHost* host = nullptr;
    std::unique_ptr<Resolver> resolver;
    std::unique_ptr<SessionDriver> driver;
    PlaybackSession* session = nullptr;
    WidgetHandle canvas = 0;
    VideoRenderSurface surface;
    bool surface_ready = false;
    std::set<uint64_t> frames_drawn;  // session frame counters uploaded to the canvas
    std::set<std::pair<int32_t, int32_t>> frame_sizes;
};

PlayerApp* g_app = nullptr;

void draw_video(const CanvasInfo* info, void*) {
    PlayerApp& app = *g_app;
    // The surface leaves its bindings; the panel puts the host's state back.
    GlStateGuard guard;
    if (!app.surface_ready) app.surface_ready = app.surface.init();
    if (!app.surface_ready || app.session == nullptr) return;
    const VideoFrame* f = app.session->video_frame();
    if (f == nullptr || f->pixels.empty() || f->width < 1 || f->height < 1) return;
    app.surface.upload_frame(f->pixels.data(), f->width, f->height, app.session->video_frame_counter());
    app.surface.draw(VideoDrawParams{info->width, info->height, f->width, f->height, false});
    app.frames_drawn.insert(app.session->video_frame_counter());
    app.frame_sizes.emplace(f->width, f->height);
}

int32_t app_init(KelvaneHost* host) {
    if (!load_gl()) return -1;
    PlayerApp& app = *g_app;
    app.host = host;
    // yt-dlp starts in about a second; a loaded machine with sanitizers may need far longer.
    app.resolver = std::make_unique<Resolver>(kYtDlp, make_service_logger(host, kResolverLogPrefix), 120000);
    app.driver = std::make_unique<SessionDriver>(host, app.resolver.get());
    app.session = &app.driver->open_session();
    const KelvaneHostTable* t = host->table;
    const int32_t panel = t->create_widget_panel(host, "right", 0.5f, "rivulo");
    app.canvas = t->create_canvas(host, 320, 180);
    t->set_draw_callback(host, app.canvas, draw_video, nullptr);
    t->set_panel_root(host, panel, app.canvas);
    return 0;
}

void app_on_frame(KelvaneHost*, double dt) {
    g_app->driver->on_frame(dt);
}

void app_shutdown(KelvaneHost*) {
    PlayerApp& app = *g_app;
    app.driver->shutdown();
    app.session = nullptr;
    app.resolver.reset();
    if (app.surface_ready) app.surface.release();
    app.surface_ready = false;
}

const PluginDescriptor kApp = {app_init, app_shutdown, app_on_frame, nullptr, nullptr, nullptr, nullptr};

class SessionEndToEndTest : public devhost::testing::DevhostTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::is_runnable_file(kYtDlp)) << "scripts/setup.sh installs yt-dlp";
        isolate_ytdlp(home_, env_);
        ASSERT_TRUE(server_.start());

        g_app = &app_;
        devhost::PluginOptions o;
        o.name = "rivulo";
        plugin_ = host().roster().add(&kApp, o);
        ASSERT_NE(plugin_, nullptr);
        ASSERT_NE(host().gl().context(), nullptr) << host().gl().error();
        ASSERT_NE(app_.session, nullptr) << "init failed";
    }
    void TearDown() override {
        DevhostTest::TearDown();  // the plug-in shuts down: sessions, resolver, surface
        g_app = nullptr;
        server_.stop();
    }

    PlaybackSession& session() { return *app_.session; }

    // Host frames until the session has played to its end. While the
    // resolver works, real time passes between frames; while playing, the
    // decoder gets real time to keep ahead of the host clock, so a slow
    // machine changes how long this takes, not what is heard and seen.
    void play_to_end(double max_host_s) {
        const auto real_limit = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        const double host_limit = host().frames().clock().now() + max_host_s;
        while (std::chrono::steady_clock::now() < real_limit && host().frames().clock().now() < host_limit) {
            const PlaybackState s = session().state();
            if (s == PlaybackState::stopped || s == PlaybackState::error) break;
            if (s == PlaybackState::resolving) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                host().frames().run(0.0);
                continue;
            }
            wait_for_decoder();
            host().frames().run(1.0 / 60);
            if (auto st = stream()) heard_stream_ = st;
        }
    }
    std::shared_ptr<devhost::AudioStream> stream() {
        const MediaPlayer* p = session().player();
        if (p == nullptr || !p->audio_enabled()) return nullptr;
        return host().service<devhost::AudioStreams>().stream(p->audio_stream());
    }
    // After one failed wait the frames go on without waiting, so the test ends soon.
    void wait_for_decoder() {
        const MediaPlayer* p = session().player();
        if (p == nullptr || decoder_stuck_) return;
        decoder_stuck_ = !wait_until_decoder_ahead(*p, host().service<devhost::AudioStreams>());
    }
    // What the canvas shows now, drawn afresh.
    devhost::CanvasImage canvas_now() {
        std::string error;
        auto image = host().service<Canvases>().draw(app_.canvas, &error);
        EXPECT_TRUE(image) << error;
        return image ? *image : devhost::CanvasImage{};
    }
    void expect_sound_heard(double seconds) {
        ASSERT_NE(heard_stream_, nullptr) << "no audio stream was played";
        const std::vector<float> pcm = heard_stream_->consumed();
        const int rate = heard_stream_->rate();
        ASSERT_GE(pcm.size(), static_cast<size_t>(seconds * rate * 2));
        const auto left = tests::channel_of(pcm, 2, 0, static_cast<size_t>(rate / 10), static_cast<size_t>(rate));
        const auto right = tests::channel_of(pcm, 2, 1, static_cast<size_t>(rate / 10), static_cast<size_t>(rate));
        EXPECT_NEAR(tests::tone_frequency(left, rate), 440.0, 8.0);
        EXPECT_NEAR(tests::tone_frequency(right, rate), 660.0, 10.0);
    }
    // The 4:3 pattern pillarboxed in the 320 x 180 canvas (x from 40 to
    // 280): black bars, red lower left, blue lower right.
    static void expect_pattern_on_canvas(const devhost::CanvasImage& image) {
        ASSERT_EQ(image.width, 320);
        ASSERT_EQ(image.height, 180);
        auto near = [](std::array<uint8_t, 4> p, int r, int g, int b) {
            return std::abs(p[0] - r) <= 48 && std::abs(p[1] - g) <= 48 && std::abs(p[2] - b) <= 48;
        };
        EXPECT_TRUE(near(image.pixel(20, 120), 0, 0, 0)) << "left bar";
        EXPECT_TRUE(near(image.pixel(300, 120), 0, 0, 0)) << "right bar";
        EXPECT_TRUE(near(image.pixel(100, 130), 255, 0, 0)) << "lower left";
        EXPECT_TRUE(near(image.pixel(220, 130), 0, 0, 255)) << "lower right";
    }

    TempDir home_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    tests::MediaServer server_{RIVULO_TEST_MEDIA_DIR};
    PlayerApp app_;
    devhost::Plugin* plugin_ = nullptr;
    std::shared_ptr<devhost::AudioStream> heard_stream_;
    bool decoder_stuck_ = false;
};

TEST_F(SessionEndToEndTest, AnMp4ServedOnLoopbackResolvesAndPlaysToItsEnd) {
    const std::string address = server_.url("pattern.mp4");
    session().open_url(address);
    ASSERT_EQ(session().state(), PlaybackState::resolving);
    play_to_end(2.0 * 60);
    ASSERT_EQ(session().state(), PlaybackState::stopped)
        << session().last_error().message << " / " << session().last_error().stderr_excerpt;
    EXPECT_TRUE(session().stopped_at_end());
    EXPECT_EQ(session().resolved().title, "pattern");
    ASSERT_EQ(session().resolved().variants.size(), 1u);
    EXPECT_EQ(session().selected_variant(), 0);

    // Four seconds at 25 frames a second went through the canvas.
    EXPECT_GE(app_.frames_drawn.size(), 80u);
    EXPECT_EQ(app_.frame_sizes, (std::set<std::pair<int32_t, int32_t>>{{160, 120}}));
    expect_pattern_on_canvas(canvas_now());
    expect_sound_heard(3.5);

    bool ended = false;
    for (const devhost::LogLine& l : host().service<LogBook>().lines()) {
        if (l.source == "rivulo" && l.message == "[session 1] Playback ended (end of stream)") ended = true;
    }
    EXPECT_TRUE(ended);
}

TEST_F(SessionEndToEndTest, AnHlsMasterPlaysTheVariantOfThePolicyToItsEnd) {
    session().set_quality_policy(QualityPolicy::p720);  // the nearest is 320 x 240
    const std::string master = server_.url("hls_master/master.m3u8");
    session().open_url(master);
    play_to_end(2.0 * 60);
    ASSERT_EQ(session().state(), PlaybackState::stopped)
        << session().last_error().message << " / " << session().last_error().stderr_excerpt;
    EXPECT_TRUE(session().stopped_at_end());
    ASSERT_EQ(session().resolved().variants.size(), 2u);
    const StreamVariant& chosen = session().resolved().variants[static_cast<size_t>(session().selected_variant())];
    EXPECT_EQ(chosen.height, 240);
    EXPECT_EQ(chosen.manifest_url, master);
    // Every segment of the chosen program came, and the canvas showed its pictures.
    EXPECT_EQ(server_.count_requests("hls_master/v1_"), 3u);
    EXPECT_GE(app_.frames_drawn.size(), 60u);
    EXPECT_EQ(app_.frame_sizes, (std::set<std::pair<int32_t, int32_t>>{{320, 240}}));
    expect_pattern_on_canvas(canvas_now());
    expect_sound_heard(2.5);
}

}  // namespace
}  // namespace kelvane::plugin::rivulo::testing
