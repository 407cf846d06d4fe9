// Sessions behind the per-frame drain, with the real resolver running a
// stand-in yt-dlp: what a stopped or closed session does with the outcome of
// a resolve it no longer waits for.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "rivulo/model/service_log.h"
#include "rivulo/playback/resolver.h"
#include "tests/rivulo/session/session_driver.h"
#include "tests/rivulo/session/session_fixture.h"
#include "tests/rivulo/support/test_files.h"

namespace kelvane::plugin::rivulo::testing {
namespace {

constexpr const char* kClipPage = "https://video.example/watch?v=clip";

// A yt-dlp that prints a page with the local pattern clip, or, once told so,
// waits until it is killed.
class StandInYtDlp {
public:
    StandInYtDlp() {
        const std::string json = R"({"title":"Clip","webpage_url":")" + std::string(kClipPage) +
                                 R"(","formats":[{"format_id":"18","url":")" + test_media("pattern.mp4") +
                                 R"(","vcodec":"avc1","acodec":"mp4a","width":160,"height":120}]})";
        dir_.write("page.json", json);
        answer();
        path_ = dir_.write_script("yt-dlp", "if [ \"$(cat '" + dir_.file("mode") + "')\" = hang ]; then exec sleep " +
                                                unique_sleep_seconds() + "; fi\ncat '" + dir_.file("page.json") + "'");
    }
    void answer() { dir_.write("mode", "answer"); }
    void hang() { dir_.write("mode", "hang"); }
    const std::string& path() const { return path_; }

private:
    TempDir dir_;
    std::string path_;
};

class SessionDrainTest : public SessionTest {
protected:
    void SetUp() override {
        resolver = std::make_unique<Resolver>(ytdlp.path(), make_service_logger(rivulo_host(), kResolverLogPrefix));
        driver = std::make_unique<SessionDriver>(rivulo_host(), resolver.get());
    }
    void TearDown() override {
        driver.reset();
        resolver.reset();
        SessionTest::TearDown();
    }
    // Host frames (with the drain and every session's step) until `line` is
    // in the host log (false once a resolve error reached a session); real
    // time passes between them for the resolver's worker.
    bool frames_until_logged(const std::string& line) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            host().frames().run(1.0 / 60);
            driver->on_frame(1.0 / 60);
            for (const std::string& l : rivulo_log()) {
                if (l == line) return true;
                // The outcome reached a session instead: no use waiting on.
                if (l.find("Resolve error (") != std::string::npos) return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    bool frames_until_playing(PlaybackSession& s) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (s.state() != PlaybackState::playing && std::chrono::steady_clock::now() < deadline) {
            host().frames().run(1.0 / 60);
            driver->on_frame(1.0 / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return s.state() == PlaybackState::playing;
    }

    StandInYtDlp ytdlp;
    std::unique_ptr<Resolver> resolver;
    std::unique_ptr<SessionDriver> driver;
};

TEST_F(SessionDrainTest, AResolveReachesItsSessionThroughTheDrainAndPlays) {
    PlaybackSession& s = driver->open_session();
    s.open_url(kClipPage);
    ASSERT_TRUE(frames_until_playing(s)) << playback_state_name(s.state()) << " " << s.last_error().message;
    EXPECT_EQ(s.now_playing().title, "Clip");
    EXPECT_EQ(s.resolved().variants.size(), 1u);
}

TEST_F(SessionDrainTest, AStopWhileResolvingStaysStoppedWhenTheCancelledResolveComesBack) {
    ytdlp.hang();
    PlaybackSession& s = driver->open_session();
    s.open_url(kClipPage);
    ASSERT_EQ(s.state(), PlaybackState::resolving);
    s.stop();
    ASSERT_TRUE(frames_until_logged("INFO [resolver] Dropping stale completion: session 1 gen 1 (current 2)"));
    EXPECT_EQ(s.state(), PlaybackState::stopped);
    EXPECT_EQ(s.last_error().kind, ErrorKind::none);
    for (const std::string& l : rivulo_log()) EXPECT_EQ(l.find("Resolve error"), std::string::npos) << l;
    // The address stays: reload resolves it again.
    ytdlp.answer();
    s.reload();
    EXPECT_TRUE(frames_until_playing(s));
}

TEST_F(SessionDrainTest, ClearingTheAddressWhileResolvingStaysIdle) {
    ytdlp.hang();
    PlaybackSession& s = driver->open_session();
    s.open_url(kClipPage);
    s.open_url("");
    ASSERT_TRUE(frames_until_logged("INFO [resolver] Dropping stale completion: session 1 gen 1 (current 2)"));
    EXPECT_EQ(s.state(), PlaybackState::idle);
    EXPECT_EQ(s.last_error().kind, ErrorKind::none);
}

TEST_F(SessionDrainTest, AStopWhileRefreshingStaysStopped) {
    PlaybackSession& s = driver->open_session();
    s.open_url(kClipPage);
    ASSERT_TRUE(frames_until_playing(s));
    ytdlp.hang();
    s.reload();
    ASSERT_EQ(s.state(), PlaybackState::refreshing);
    s.stop();
    ASSERT_TRUE(frames_until_logged("INFO [resolver] Dropping stale completion: session 1 gen 2 (current 3)"));
    EXPECT_EQ(s.state(), PlaybackState::stopped);
    EXPECT_EQ(s.last_error().kind, ErrorKind::none);
}

TEST_F(SessionDrainTest, TheResolveOfAClosedSessionIsDropped) {
    ytdlp.hang();
    PlaybackSession& first = driver->open_session();
    first.open_url(kClipPage);
    driver->close_session(first.session_id());  // not cancelled: the resolve runs on
    resolver->cancel(1, 1);                     // (ends the stand-in's wait)
    EXPECT_TRUE(frames_until_logged("INFO [resolver] Dropping completion for destroyed session 1"));
}

}  // namespace
}  // namespace kelvane::plugin::rivulo::testing
