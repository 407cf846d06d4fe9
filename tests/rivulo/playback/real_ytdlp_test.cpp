// The resolver and the locator against the yt-dlp that scripts/setup.sh
// installs, resolving media served on loopback; and the cookies it hands the
// player, checked against FFmpeg itself.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <nlohmann/json.hpp>

#include "platform/child_process.h"
#include "rivulo/model/service_log.h"
#include "rivulo/playback/process_runner.h"
#include "rivulo/playback/resolver.h"
#include "rivulo/playback/ytdlp_locator.h"
#include "rivulo/playback/ytdlp_output.h"
#include "tests/rivulo/support/rivulo_host.h"
#include "tests/rivulo/support/test_files.h"

namespace {

using namespace kelvane::plugin::rivulo;
using namespace kelvane::plugin::rivulo::testing;

const char* const kYtDlp = "/usr/bin/yt-dlp";

// A tiny H.264/AAC clip made with the ffmpeg program.
std::string make_clip(const TempDir& dir) {
    const std::string path = dir.file("clip.mp4");
    const ProcessResult r = run_process({"/usr/bin/ffmpeg",
                                         "-loglevel",
                                         "error",
                                         "-y",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "testsrc=size=64x48:rate=10",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "sine=frequency=440:sample_rate=8000",
                                         "-t",
                                         "1",
                                         "-c:v",
                                         "libx264",
                                         "-pix_fmt",
                                         "yuv420p",
                                         "-c:a",
                                         "aac",
                                         "-shortest",
                                         path},
                                        60000, "", nullptr, nullptr);
    EXPECT_TRUE(r.ok) << r.error_text << r.stderr_text;
    return path;
}

// An HTTP server on a loopback address, in a thread of its own, recording the
// Cookie header of every request by path.
class LoopbackServer {
public:
    explicit LoopbackServer(const char* address) : address_(address) {
        // Recorded before the answer goes out: the logger runs after it, so the
        // client could already be reading the next request's result.
        server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard lock(mutex_);
            cookies_[req.path].push_back(req.get_header_value("Cookie"));
            return httplib::Server::HandlerResponse::Unhandled;
        });
        port_ = server_.bind_to_any_port(address_);
        if (port_ <= 0) {
            ADD_FAILURE() << "cannot listen on " << address_;
            return;
        }
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~LoopbackServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    httplib::Server& server() { return server_; }
    std::string url(const std::string& path) const { return "http://" + address_ + ":" + std::to_string(port_) + path; }
    std::string authority() const { return address_ + ":" + std::to_string(port_); }
    std::vector<std::string> cookies_seen(const std::string& path) {
        std::lock_guard lock(mutex_);
        return cookies_[path];
    }

private:
    std::string address_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, std::vector<std::string>> cookies_;
};

// yt-dlp reads no user configuration and keeps no cache outside the test, and
// talks to loopback without a proxy.
class RealYtDlpTest : public RivuloHostTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(kelvane::platform::is_runnable_file(kYtDlp)) << "scripts/setup.sh installs yt-dlp";
        isolate_ytdlp(home_, env_);
    }
    void TearDown() override {
        for (const ProcessInfo& p : own_children()) ADD_FAILURE() << "child left: " << p.pid << " " << p.cmdline;
        RivuloHostTest::TearDown();
    }
    TempDir home_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

TEST_F(RealYtDlpTest, LocatesAndProbesTheInstalledProgram) {
    ScopedEnv path("PATH", "/nonexistent:/usr/bin");
    // yt-dlp starts in about a second; a loaded machine may need longer than
    // the plug-in's three.
    const YtDlpDiscovery d = locate_ytdlp(rivulo_host(), 60000);
    ASSERT_TRUE(d.found) << d.message;
    EXPECT_EQ(d.path, kYtDlp);
    EXPECT_EQ(d.source, YtDlpSource::path);
    EXPECT_TRUE(std::regex_match(d.version, std::regex("[0-9]{4}\\.[0-9]{2}\\.[0-9]{2}.*"))) << d.version;
}

// Several resolves at once against one server: a direct file, a missing file,
// a rate-limited path, a page without media, a closed port, an address that
// starts like an option, and cookies asked of a browser yt-dlp does not know.
// What the person reads names the cause yt-dlp gave.
TEST_F(RealYtDlpTest, ResolvesLoopbackMediaAndClassifiesItsFailures) {
    TempDir media;
    const std::string clip = read_file(make_clip(media));
    ASSERT_FALSE(clip.empty());
    LoopbackServer web("127.0.0.1");
    web.server().Get("/clip.mp4",
                     [&clip](const httplib::Request&, httplib::Response& res) { res.set_content(clip, "video/mp4"); });
    web.server().Get("/busy", [](const httplib::Request&, httplib::Response& res) { res.status = 429; });
    web.server().Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><title>Nothing</title></head><body>No media here.</body></html>", "text/html");
    });

    struct Case {
        std::string url;
        bool failed;
        ErrorKind kind;
        const char* stderr_part;
        const char* message_part = "";
        const char* browser = "";
        int exit_code = 1;
    };
    const std::vector<Case> cases = {
        {web.url("/clip.mp4"), false, ErrorKind::none, ""},
        {web.url("/missing.mp4"), true, ErrorKind::unsupported_url, "HTTP Error 404", "Link not found"},
        {web.url("/busy"), true, ErrorKind::rate_limited, "HTTP Error 429"},
        {web.url("/page.html"), true, ErrorKind::unsupported_url, "Unsupported URL"},
        {"http://127.0.0.1:1/x.mp4", true, ErrorKind::network, "Connection refused",
         "check your connection: could not connect to 127.0.0.1:1 (Connection refused)"},
        // Read as an address, not as yt-dlp's --version option.
        {"--version", true, ErrorKind::resolve_failed, "is not a valid URL"},
        {web.url("/clip.mp4"), true, ErrorKind::resolve_failed, "unsupported browser",
         "Failed to resolve URL: yt-dlp takes no cookies from \"netscape\"", "netscape", 2},
    };
    // Six yt-dlp runs start at once: on a loaded machine each may take far
    // longer than the plug-in's 30 s, and a run cut short would be classified
    // as a time-out instead of what the case checks.
    Resolver resolver(kYtDlp, make_service_logger(rivulo_host(), kResolverLogPrefix), 150000);
    for (size_t i = 0; i < cases.size(); ++i) {
        const bool cookies = cases[i].browser[0] != '\0';
        resolver.start({cases[i].url, cookies, cases[i].browser, false}, i + 1, 1);
    }

    std::vector<ResolveCompletion> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(200);
    while (got.size() < cases.size() && std::chrono::steady_clock::now() < deadline) {
        std::vector<ResolveCompletion> some;
        resolver.take_completions(some);
        for (ResolveCompletion& c : some) got.push_back(std::move(c));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(got.size(), cases.size());
    for (const ResolveCompletion& c : got) {
        const Case& want = cases[c.session_id - 1];
        SCOPED_TRACE(want.url);
        EXPECT_EQ(c.failed, want.failed) << c.error.message << " / " << c.error.detail << " / "
                                         << c.error.stderr_excerpt;
        if (want.failed) {
            EXPECT_EQ(c.error.kind, want.kind) << c.error.stderr_excerpt;
            EXPECT_NE(c.error.stderr_excerpt.find(want.stderr_part), std::string::npos) << c.error.stderr_excerpt;
            EXPECT_NE(c.error.message.find(want.message_part), std::string::npos) << c.error.message;
            EXPECT_EQ(c.error.exit_code, want.exit_code);
            continue;
        }
        EXPECT_EQ(c.result.title, "clip");
        EXPECT_EQ(c.result.webpage_url, want.url);
        ASSERT_EQ(c.result.variants.size(), 1u);
        EXPECT_EQ(c.result.variants[0].url, want.url);
        EXPECT_EQ(c.result.default_variant, 0);
        EXPECT_FALSE(c.result.variants[0].user_agent.empty());
        EXPECT_TRUE(c.result.variants[0].cookies.empty());
    }
}

// What FFmpeg sends: the cookie lines made from a Cookie header reach the host
// they were meant for and not the host a redirect leads to; the same cookie
// as a plain header would have followed the redirect.
TEST_F(RealYtDlpTest, CookiesReachOnlyTheirHostThroughFfmpeg) {
    TempDir media;
    const std::string clip = read_file(make_clip(media));
    LoopbackServer origin("127.0.0.1");
    LoopbackServer elsewhere("127.0.0.2");
    elsewhere.server().Get(
        "/clip.mp4", [&clip](const httplib::Request&, httplib::Response& res) { res.set_content(clip, "video/mp4"); });
    const std::string target = elsewhere.url("/clip.mp4");
    origin.server().Get("/hop",
                        [&target](const httplib::Request&, httplib::Response& res) { res.set_redirect(target); });

    const nlohmann::json format = {{"format_id", "mp4"},
                                   {"url", origin.url("/hop")},
                                   {"http_headers", {{"Cookie", "SID=secret; theme=dark"}, {"Accept", "*/*"}}}};
    const StreamVariant v = parse_ytdlp_format(format, 0);
    ASSERT_EQ(v.cookies, "SID=secret; path=/; domain=" + origin.authority() +
                             "\ntheme=dark; path=/; domain=" + origin.authority() + "\n");

    av_log_set_level(AV_LOG_QUIET);
    avformat_network_init();
    auto open = [](const std::string& url, const char* option, const std::string& value) {
        AVDictionary* dict = nullptr;
        av_dict_set(&dict, option, value.c_str(), 0);
        AVFormatContext* ctx = nullptr;
        const int rc = avformat_open_input(&ctx, url.c_str(), nullptr, &dict);
        av_dict_free(&dict);
        if (ctx != nullptr) avformat_close_input(&ctx);
        return rc;
    };
    ASSERT_EQ(open(v.url, "cookies", v.cookies), 0);
    const std::vector<std::string> at_origin = origin.cookies_seen("/hop");
    ASSERT_FALSE(at_origin.empty());
    EXPECT_EQ(at_origin[0], "SID=secret; theme=dark");
    const std::vector<std::string> at_target = elsewhere.cookies_seen("/clip.mp4");
    ASSERT_FALSE(at_target.empty());
    for (const std::string& c : at_target) EXPECT_EQ(c, "") << "cookie leaked to the redirect target";

    // The plain header, for contrast: it goes wherever the request goes.
    ASSERT_EQ(open(v.url, "headers", "Cookie: SID=secret\r\n"), 0);
    EXPECT_EQ(elsewhere.cookies_seen("/clip.mp4").back(), "SID=secret");
    avformat_network_deinit();
}

}  // namespace
