// The artwork loader against local image servers over HTTP and HTTPS: pictures
// decoded to the right pixels, the limit of four unfinished fetches, address
// rewrites, the larger-variant fallback, redirects, failures with their log
// lines, the size caps, and cancels that end stalled transfers at once.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rivulo/artwork/artwork_cache.h"
#include "rivulo/artwork/artwork_loader.h"
#include "tests/rivulo/support/image_servers.h"
#include "tests/rivulo/support/recording_logger.h"
#include "tests/rivulo/support/test_images.h"
#include "tests/support/held_ports.h"
#include "tests/support/wait_until.h"

namespace {

using namespace kelvane::plugin::rivulo;
using namespace rivulo_testkit;
using kelvane::test_support::CapturedRequest;
using kelvane::test_support::client_error_text;
using kelvane::test_support::ClientError;
using kelvane::test_support::RefusedTcpPort;
using kelvane::test_support::ScriptedResponse;
using kelvane::test_support::TlsTestServer;
using namespace std::chrono_literals;

// Takes completions until at least `count` have come, or the wait gives up.
std::vector<ArtworkCompletion> take_at_least(ArtworkLoader& loader, size_t count) {
    // The batch is reused for each poll and its contents are moved into `all`, so completions
    // gathered over several polls add up. If the wait gives up, whatever arrived is still
    // returned, and callers check the size themselves.
    std::vector<ArtworkCompletion> all;
    std::vector<ArtworkCompletion> batch;
    kelvane::test_support::wait_until([&] {
        loader.take_completions(batch);
        for (auto& completion : batch) all.push_back(std::move(completion));
        return all.size() >= count;
    });
    return all;
}

// A worker queues its completion before it marks its job done, so the count
// may lag behind the completions taken: it is waited for, not read at once.
bool wait_until_unfinished(const ArtworkLoader& loader, size_t count) {
    // Returns what `wait_until` returns, so a count that never reaches `count` gives false for the
    // caller to check, rather than hanging the test.
    return kelvane::test_support::wait_until([&] { return loader.unfinished() == count; });
}

// Lists the request targets in the order the server captured them. The tests use this to see which
// paths the loader actually asked for after rewrites and fallbacks.
std::vector<std::string> paths_of(const TlsTestServer& server) {
    std::vector<std::string> paths;
    for (const auto& request : server.requests()) paths.push_back(request.target);
    return paths;
}

// Each test gets fresh servers, a fresh recording logger, a 64x48 picture encoded both as PNG and
// as JPEG, and a loader built last from the logger and the test settings.
class ArtworkLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT in SetUp stops the test before any fetch is made if the servers failed to
        // start.
        ASSERT_TRUE(servers.running());
        // The tests fetch these two paths from both the HTTP and the HTTPS origin.
        servers.serve("/cover.png", png);
        servers.serve("/cover.jpg", jpeg, "image/jpeg");
    }
    void TearDown() override {
        // Held answers are let go first, so that no worker waits for them.
        servers.gates.open_all();
        loader.reset();
    }

    // One fetch to its completion.
    ArtworkCompletion load(const std::string& url) {
        // These are EXPECTs rather than ASSERTs because the function returns a value. On an empty
        // result a default completion is returned, so the caller's own checks fail instead of
        // reading past the end of the vector.
        EXPECT_TRUE(loader->request(url)) << url;
        const auto taken = take_at_least(*loader, 1);
        EXPECT_EQ(taken.size(), 1u) << url;
        return taken.empty() ? ArtworkCompletion{} : taken[0];
    }
    std::vector<std::string> warnings() const {
        std::vector<std::string> texts;
        for (const auto& line : log.lines()) {
            // Level 1 holds the failure lines the tests compare. The "Artwork loaded" lines are
            // logged at level 0.
            if (line.level == 1) texts.push_back(line.text);
        }
        return texts;
    }
    static ArtworkSettings test_settings() {
        ArtworkSettings settings;
        settings.thumbnail_host = "localhost";
        return settings;
    }
    std::string https_host() const { return "127.0.0.1:" + std::to_string(servers.https.port()); }
    std::string http_host() const { return "127.0.0.1:" + std::to_string(servers.http.port()); }

    ImageServers servers;
    RecordingLogger log;
    TestPicture picture = make_test_picture(64, 48);
    std::string png = encode_png(picture);
    std::string jpeg = encode_jpeg(picture);
    // Constructed after the logger it writes to. TearDown resets it before the other members go
    // away.
    std::unique_ptr<ArtworkLoader> loader = std::make_unique<ArtworkLoader>(log.logger(), test_settings());
};

TEST_F(ArtworkLoaderTest, PngAndJpegOverBothSchemesWithTheirPorts) {
    const std::string png_url = servers.http.origin() + "/cover.png";
    const std::string jpeg_url = servers.https.origin() + "/cover.jpg";
    // Both fetches are in flight at once, so their completions may come back in either order.
    ASSERT_TRUE(loader->request(png_url));
    ASSERT_TRUE(loader->request(jpeg_url));
    auto taken = take_at_least(*loader, 2);
    ASSERT_EQ(taken.size(), 2u);
    // This puts the PNG completion first, whatever order the two arrived in.
    if (taken[0].url != png_url) std::swap(taken[0], taken[1]);

    EXPECT_EQ(taken[0].url, png_url);
    ASSERT_TRUE(taken[0].ok);
    EXPECT_EQ(taken[0].image.width, 64);
    EXPECT_EQ(taken[0].image.height, 48);
    // PNG is lossless, so the decoded pixels must equal the source picture exactly.
    EXPECT_EQ(taken[0].image.pixels, picture.rgba);

    EXPECT_EQ(taken[1].url, jpeg_url);
    ASSERT_TRUE(taken[1].ok);
    // JPEG is lossy, so the loader's output is compared with a reference decode of the same bytes
    // rather than with the original picture.
    const TestPicture reference = decode_reference(jpeg);
    EXPECT_EQ(taken[1].image.width, reference.width);
    EXPECT_EQ(taken[1].image.height, reference.height);
    EXPECT_EQ(taken[1].image.pixels, reference.rgba);

    const auto request = servers.https.requests().at(0);
    EXPECT_EQ(request.headers.find("Accept")->second, "image/jpeg, image/png, image/gif, image/bmp, */*;q=0.1");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.level, 0);
        EXPECT_EQ(line.text, "Artwork loaded: 64x48");
        // The log lines are written from worker threads, never from the thread that made the
        // request.
        EXPECT_NE(line.thread, std::this_thread::get_id());
    }
    EXPECT_TRUE(wait_until_unfinished(*loader, 0));
}

TEST_F(ArtworkLoaderTest, AFifthRequestWaitsForOneOfFourToFinish) {
    for (int i = 1; i <= 5; ++i)
        servers.serve_gated("/held" + std::to_string(i) + ".png", png, "g" + std::to_string(i));
    const auto url = [&](int i) { return servers.https.origin() + "/held" + std::to_string(i) + ".png"; };
    // An empty address is refused outright and takes none of the four slots.
    EXPECT_FALSE(loader->request(""));
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(loader->request(url(i)));
    // All four held requests have reached the server, so all four jobs are unfinished when the
    // fifth is tried.
    ASSERT_TRUE(servers.https.wait_for_requests(4, 10s));
    // With four jobs unfinished, the fifth is refused rather than queued.
    EXPECT_FALSE(loader->request(url(5)));
    EXPECT_EQ(loader->unfinished(), 4u);

    servers.gates.open("g2");
    ASSERT_TRUE(wait_until_unfinished(*loader, 3));
    // The completion is still queued; the request itself reaps the job.
    EXPECT_TRUE(loader->request(url(5)));
    // The slot freed by g2 is taken again, so the count is back at four.
    EXPECT_FALSE(loader->request(url(5)));

    servers.gates.open_all();
    const auto taken = take_at_least(*loader, 5);
    ASSERT_EQ(taken.size(), 5u);
    // Only g2 was opened before `open_all`, so its completion is the first in the queue.
    EXPECT_EQ(taken[0].url, url(2));
    for (const auto& completion : taken) EXPECT_TRUE(completion.ok) << completion.url;
    EXPECT_TRUE(wait_until_unfinished(*loader, 0));
}

TEST_F(ArtworkLoaderTest, ThumbnailAddressesAreFetchedAsJpeg) {
    servers.serve("/vi/abc/mqdefault.jpg", jpeg, "image/jpeg");
    const std::string requested =
        "https://localhost:" + std::to_string(servers.https.port()) + "/vi_webp/abc/mqdefault.webp";
    // The webp path on the thumbnail host is fetched as `/vi/abc/mqdefault.jpg`. The completion
    // still carries the address that was asked for.
    const ArtworkCompletion completion = load(requested);
    EXPECT_TRUE(completion.ok);
    EXPECT_EQ(completion.url, requested);
    EXPECT_EQ(paths_of(servers.https), std::vector<std::string>{"/vi/abc/mqdefault.jpg"});

    ArtworkCache cache;
    // The cache is keyed by the completion's address, so the entry is found under the requested
    // webp address, not under the rewritten one.
    cache.store(completion.url, ArtworkImage(completion.image));
    EXPECT_EQ(cache.state_of(requested), ArtworkState::loaded);

    // The same path on another host is not the thumbnail server's.
    const ArtworkCompletion elsewhere = load(servers.https.origin() + "/vi_webp/abc/mqdefault.webp");
    // Nothing is served at the webp path, so without a rewrite this fetch fails.
    EXPECT_FALSE(elsewhere.ok);
    EXPECT_EQ(paths_of(servers.https).back(), "/vi_webp/abc/mqdefault.webp");
}

TEST_F(ArtworkLoaderTest, TheLargerVariantFirstAndSilentlyWithout) {
    servers.serve("/art/one-large.png", png);
    // For a `-large` address the loader first asks for the `-t500x500` variant. Here that variant
    // is not served on the HTTP server, so the loader falls back to `-large`.
    const ArtworkCompletion fallback = load(servers.http.origin() + "/art/one-large.png");
    EXPECT_TRUE(fallback.ok);
    EXPECT_EQ(paths_of(servers.http), (std::vector<std::string>{"/art/one-t500x500.png", "/art/one-large.png"}));
    EXPECT_TRUE(warnings().empty());
    EXPECT_EQ(log.count_starting_with("Artwork loaded: 64x48"), 1u);

    const TestPicture big = make_test_picture(100, 90);
    servers.serve("/art/two-t500x500.png", encode_png(big));
    servers.serve("/art/two-large.png", png);
    const ArtworkCompletion larger = load(servers.https.origin() + "/art/two-large.png");
    ASSERT_TRUE(larger.ok);
    EXPECT_EQ(larger.image.width, 100);
    EXPECT_EQ(larger.image.pixels, big.rgba);
    // The larger variant decoded, so the `-large` path was never requested.
    EXPECT_EQ(paths_of(servers.https), std::vector<std::string>{"/art/two-t500x500.png"});
    EXPECT_EQ(log.lines().size(), 1u);  // no line for the larger variant

    // An undecodable larger variant falls back as well.
    servers.serve("/art/three-t500x500.png", "garbage");
    servers.serve("/art/three-large.png", png);
    EXPECT_TRUE(load(servers.https.origin() + "/art/three-large.png").ok);
    EXPECT_TRUE(warnings().empty());
}

TEST_F(ArtworkLoaderTest, RedirectsAreFollowedAcrossServersAndSchemes) {
    ImageServers::redirect(servers.http, "/to-https", servers.https.origin() + "/cover.png");
    ImageServers::redirect(servers.https, "/to-http", servers.http.origin() + "/cover.jpg", 301);
    // The relative target resolves against `/covers/relative`, so `../cover.png` leads to
    // `/cover.png` on the same server.
    ImageServers::redirect(servers.http, "/covers/relative", "../cover.png", 307);
    ImageServers::redirect(servers.https, "/gone", servers.http.origin() + "/missing.png");
    EXPECT_TRUE(load(servers.http.origin() + "/to-https").ok);
    EXPECT_TRUE(load(servers.https.origin() + "/to-http").ok);
    EXPECT_TRUE(load(servers.http.origin() + "/covers/relative").ok);
    const ArtworkCompletion gone = load(servers.https.origin() + "/gone");
    EXPECT_FALSE(gone.ok);
    // The 404 came from the plain HTTP server, yet the line names the HTTPS host where the fetch
    // began. The three redirects that were followed added no warnings.
    EXPECT_EQ(warnings(), std::vector<std::string>{"Artwork fetch failed: HTTP 404 from " + https_host()});
}

TEST_F(ArtworkLoaderTest, FailuresAndTheirLogLines) {
    servers.serve("/junk.png", "not an image");
    servers.serve("/empty.png", "");
    // Connections to this port are refused, which gives the connection-error text for both
    // schemes.
    const RefusedTcpPort refused;
    const std::string unused = "127.0.0.1:" + std::to_string(refused.port());
    const std::string no_connection = client_error_text(ClientError::connection);
    struct Case {
        std::string url;
        std::string warning;
    };
    const Case cases[] = {
        {"ftp://127.0.0.1/x.png", "Artwork fetch failed: Invalid URL scheme (not http/https)"},
        {"https:///x.png", "Artwork fetch failed: Invalid URL scheme (not http/https)"},
        {"cover.png", "Artwork fetch failed: Invalid URL scheme (not http/https)"},
        {"https://127.0.0.1:99999/x.png", "Artwork fetch failed: Invalid URL host or port"},
        {"http://" + unused + "/x.png", "Artwork fetch failed: HTTP request failed: " + no_connection},
        {"https://" + unused + "/x.png", "Artwork fetch failed: HTTPS request failed: " + no_connection},
        {servers.http.origin() + "/missing.png", "Artwork fetch failed: HTTP 404 from " + http_host()},
        {servers.https.origin() + "/junk.png", "Artwork decode failed (12 bytes): unknown image type"},
        {servers.https.origin() + "/empty.png", "Artwork decode failed (0 bytes): unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The count is taken before each load, so every case must add exactly one line, and that
        // line must be a warning.
        const size_t before = log.lines().size();
        const ArtworkCompletion completion = load(c.url);
        EXPECT_FALSE(completion.ok);
        // A failed completion still carries the exact address that was requested, and it has no
        // pixels.
        EXPECT_EQ(completion.url, c.url);
        EXPECT_TRUE(completion.image.pixels.empty());
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_EQ(lines.back().level, 1);
        EXPECT_EQ(lines.back().text, c.warning);
    }
}

TEST_F(ArtworkLoaderTest, BodiesAndPicturesBeyondTheCaps) {
    // 8 << 20 is 8388608 bytes, the cap named in the warning. One byte more, 8388609, goes just
    // past it.
    const size_t over = (8u << 20) + 1;
    // The same oversized body is sent once with its size announced up front and once in chunks.
    // Both must be stopped at the cap.
    servers.serve_oversized("/announced.png", over, false);
    servers.serve_oversized("/chunked.png", over, true);
    servers.serve("/wide.png", encode_png(make_test_picture(2049, 1)));
    servers.serve("/tall.png", encode_png(make_test_picture(1, 2049)));
    // 2049 is one past the limit in either dimension. A width of exactly 2048 is still allowed.
    servers.serve("/widest-allowed.png", encode_png(make_test_picture(2048, 1)));
    struct Case {
        std::string path;
        std::string warning;  // empty: loads
    };
    const Case cases[] = {
        {"/announced.png", "Artwork fetch failed: Body larger than 8388608 bytes"},
        {"/chunked.png", "Artwork fetch failed: Body larger than 8388608 bytes"},
        {"/wide.png", "picture of 2049x1 is larger than 2048x2048"},
        {"/tall.png", "picture of 1x2049 is larger than 2048x2048"},
        {"/widest-allowed.png", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const size_t before = warnings().size();
        const ArtworkCompletion completion = load(servers.http.origin() + c.path);
        EXPECT_EQ(completion.ok, c.warning.empty());
        if (c.warning.empty()) {
            EXPECT_EQ(completion.image.width, 2048);
            continue;
        }
        const auto texts = warnings();
        ASSERT_EQ(texts.size(), before + 1);
        // The lines for oversized pictures include the PNG's byte count, which depends on the
        // encoder. So only their start and their end are compared.
        if (c.warning.starts_with("Artwork")) {
            EXPECT_EQ(texts.back(), c.warning);
        } else {
            EXPECT_TRUE(texts.back().starts_with("Artwork decode failed (")) << texts.back();
            EXPECT_TRUE(texts.back().ends_with("bytes): " + c.warning)) << texts.back();
        }
    }
}

class StalledServerTest : public ArtworkLoaderTest {
protected:
    // Only a cancel can end a stalled body before the test gives up.
    static ArtworkSettings patient_settings() {
        ArtworkSettings settings;
        // A five-minute deadline means no timeout ends the stalled body during the test.
        settings.web.deadline = std::chrono::minutes(5);
        return settings;
    }
};

TEST_F(StalledServerTest, CancelAllEndsStalledTransfers) {
    // This replaces the fixture's loader, so the one built with the test settings is destroyed
    // first.
    loader = std::make_unique<ArtworkLoader>(log.logger(), patient_settings());
    servers.serve_stall("/stall.png");
    ASSERT_TRUE(loader->request(servers.https.origin() + "/stall.png"));
    ASSERT_TRUE(loader->request(servers.http.origin() + "/stall.png"));
    // Both servers must have received their requests, so both transfers are in flight before the
    // cancel.
    ASSERT_TRUE(servers.https.wait_for_requests(1, 10s));
    ASSERT_TRUE(servers.http.wait_for_requests(1, 10s));
    loader->cancel_all();
    const auto taken = take_at_least(*loader, 2);
    ASSERT_EQ(taken.size(), 2u);
    for (const auto& completion : taken) EXPECT_FALSE(completion.ok);
    EXPECT_EQ(warnings(),
              (std::vector<std::string>{"Artwork fetch failed: Cancelled", "Artwork fetch failed: Cancelled"}));
    // The servers are stopped first so that their dribble counts are final when read.
    servers.https.stop();
    servers.http.stop();
    // A count of zero means no stalled body ran to its end. The transfers were ended by the
    // cancel, not by the server finishing.
    EXPECT_EQ(servers.https.finished_dribbles() + servers.http.finished_dribbles(), 0);
}

TEST_F(StalledServerTest, DestructionEndsStalledTransfers) {
    loader = std::make_unique<ArtworkLoader>(log.logger(), patient_settings());
    servers.serve_stall("/stall.png");
    ASSERT_TRUE(loader->request(servers.https.origin() + "/stall.png"));
    ASSERT_TRUE(loader->request(servers.http.origin() + "/stall.png"));
    ASSERT_TRUE(servers.https.wait_for_requests(1, 10s));
    ASSERT_TRUE(servers.http.wait_for_requests(1, 10s));
    // Destroying the loader with both transfers in flight must end them. No completions are read
    // here.
    loader.reset();
    servers.https.stop();
    servers.http.stop();
    EXPECT_EQ(servers.https.finished_dribbles() + servers.http.finished_dribbles(), 0);
}

TEST_F(ArtworkLoaderTest, AWorkerThatCannotStartIsRefused) {
    int launches = 0;
    // The launcher fails in two different ways. The first launch throws, the second returns a
    // thread that was never started, and only the third runs the work.
    loader = std::make_unique<ArtworkLoader>(log.logger(), test_settings(), [&](std::function<void()> work) {
        if (++launches == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        if (launches == 2) return std::thread();
        return std::thread(std::move(work));
    });
    const std::string url = servers.https.origin() + "/cover.png";
    // The launcher throws, so the request is refused.
    EXPECT_FALSE(loader->request(url));
    // An empty `std::thread` runs nothing, so this request is refused as well.
    EXPECT_FALSE(loader->request(url));
    // Neither failed launch left a job counted or a completion queued.
    EXPECT_EQ(loader->unfinished(), 0u);
    std::vector<ArtworkCompletion> none;
    loader->take_completions(none);
    EXPECT_TRUE(none.empty());
    // The third launch starts a real thread, so the same loader still fetches normally.
    EXPECT_TRUE(load(url).ok);
}

// Two jobs for one address (the cache evicted a pending entry and a panel
// asked again): the second finishes first, and only its own job is done.
TEST_F(ArtworkLoaderTest, EachWorkerFinishesItsOwnJob) {
    std::atomic<int> calls{0};
    std::atomic<bool> held_gave_up{false};
    ScriptedResponse image;
    image.body = png;
    image.content_type = "image/png";
    servers.https.route("/twice.png", [&, image](const CapturedRequest&) {
        // Only the first call waits at the "first" gate. The flag records whether that wait gave
        // up, which would point to a worker being joined while its request was held.
        if (++calls == 1 && servers.gates.wait("first", nullptr) == GateOutcome::gave_up) held_gave_up = true;
        return image;
    });
    const std::string url = servers.https.origin() + "/twice.png";
    ASSERT_TRUE(loader->request(url));
    // The first request is held at the server before the second is made, so two jobs for the same
    // address are running at once.
    ASSERT_TRUE(servers.https.wait_for_requests(1, 10s));
    // A second request for an address already in flight is accepted, not merged with the first.
    ASSERT_TRUE(loader->request(url));
    const auto second = take_at_least(*loader, 1);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(second[0].ok);
    // One job remains: the first, still held at the gate.
    EXPECT_TRUE(wait_until_unfinished(*loader, 1));

    servers.gates.open("first");
    const auto first = take_at_least(*loader, 1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].ok);
    EXPECT_TRUE(wait_until_unfinished(*loader, 0));
    // Taking the second answer did not join the first worker while it waited.
    EXPECT_FALSE(held_gave_up.load());
}

}  // namespace
