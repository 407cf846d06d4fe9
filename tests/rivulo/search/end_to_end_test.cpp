// Searches through the search service with the yt-dlp provider (a stand-in
// script run as a real child process) and a web provider against the scripted
// local HTTPS server: they complete, cancel, and end at shutdown without
// waiting for a child or a transfer to finish on its own.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rivulo/search/process_child_runner.h"
#include "rivulo/search/search_service.h"
#include "rivulo/search/ytdlp_search_provider.h"
#include "tests/rivulo/support/fake_ytdlp.h"
#include "tests/rivulo/support/recording_logger.h"
#include "tests/rivulo/support/search_waits.h"
#include "tests/rivulo/support/test_web_provider.h"
#include "tests/support/tls_fixture.h"

namespace {

using namespace kelvane::plugin::rivulo;
using namespace rivulo_testkit;
using kelvane::test_support::scripted;
using kelvane::test_support::ScriptedResponse;
using kelvane::test_support::TlsTestServer;
using namespace std::chrono_literals;

// How each search of a wrapped provider ended, readable after the service is gone.
struct Outcomes {
    // Each wrapped provider's searches may run on different worker threads, so every append to
    // messages happens under this lock.
    std::mutex mutex;
    std::vector<std::string> messages;  // "ok", or the error's message
};

// Forwards every call to the wrapped provider and appends how each search ended to the shared
// Outcomes. The fixture keeps its own reference to each Outcomes, so the record stays readable
// after the service and this wrapper are destroyed.
class RecordingProvider final : public SearchProvider {
public:
    RecordingProvider(std::unique_ptr<SearchProvider> inner, std::shared_ptr<Outcomes> outcomes)
        : inner_(std::move(inner)), outcomes_(std::move(outcomes)) {}
    ProviderKind kind() const override { return inner_->kind(); }
    const char* name() const override { return inner_->name(); }
    bool search(const SearchRequest& request, const std::string& page_token, const std::atomic<bool>* cancel,
                SearchPage& page, SearchError& error) override {
        // The outcome is recorded only after the inner search returns. A cancelled search
        // therefore appears once it has actually stopped, not when the cancel is requested.
        const bool ok = inner_->search(request, page_token, cancel, page, error);
        std::lock_guard lock(outcomes_->mutex);
        outcomes_->messages.push_back(ok ? "ok" : error.message);
        return ok;
    }

private:
    std::unique_ptr<SearchProvider> inner_;
    std::shared_ptr<Outcomes> outcomes_;
};

class SearchEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running());
        const ServiceBase base{TlsTestServer::host(), server.port()};
        service->add_provider(std::make_unique<RecordingProvider>(
            std::make_unique<YtDlpSearchProvider>(ytdlp.path(), false, "", run_child_process,
                                                  VideoServiceAddresses::at(base)),
            ytdlp_outcomes));
        service->add_provider(
            std::make_unique<RecordingProvider>(std::make_unique<TestWebProvider>(base, "k"), web_outcomes));
    }

    // Session 1 searches the youtube kind and session 2 the soundcloud kind, both at generation 1.
    // These are the keys the cancel test later passes to cancel.
    void start_both() {
        service->start(ProviderKind::youtube, SearchRequest{ProviderKind::youtube, "video", false, false}, "", 1, 1);
        service->start(ProviderKind::soundcloud, SearchRequest{ProviderKind::soundcloud, "track", false, false}, "", 2,
                       1);
    }

    // The web reply is 4000 bytes sent one byte every 10ms. Finishing on its own would take at
    // least 40 seconds, far longer than a cancel or shutdown should need, so a fast end shows the
    // transfer was cut.
    void make_both_slow() {
        ytdlp.sleep_then_mark(30);
        ScriptedResponse slow = scripted(200, std::string(4000, ' '));
        slow.dribble_bytes = 1;
        slow.dribble_interval = 10ms;
        server.route("/search", slow);
    }

    TlsTestServer server;
    FakeYtDlp ytdlp;
    RecordingLogger log;
    std::shared_ptr<Outcomes> ytdlp_outcomes = std::make_shared<Outcomes>();
    std::shared_ptr<Outcomes> web_outcomes = std::make_shared<Outcomes>();
    // Members are destroyed in reverse order, so the service goes first, while the logger, the
    // fake program and the server it uses are still alive.
    std::unique_ptr<SearchService> service = std::make_unique<SearchService>(log.logger());
};

TEST_F(SearchEndToEnd, SearchesComplete) {
    ytdlp.print(R"({"id":"v1","title":"Video one"})"
                "\n"
                R"({"id":"v2","title":"Video two"})"
                "\n");
    server.route("/search", scripted(200, R"({"items":[{"id":"t1","title":"Track one"}]})"));
    start_both();
    // Completions arrive in finishing order, so each one is checked by its session id rather than
    // by its position.
    const auto taken = take_at_least(*service, 2);
    ASSERT_EQ(taken.size(), 2u);
    for (const auto& completion : taken) {
        ASSERT_FALSE(completion.failed) << completion.error.detail;
        if (completion.session_id == 1) {
            ASSERT_EQ(completion.page.results.size(), 2u);
            EXPECT_EQ(completion.page.results[0].uri,
                      "https://127.0.0.1:" + std::to_string(server.port()) + "/watch?v=v1");
        } else {
            ASSERT_EQ(completion.page.results.size(), 1u);
            EXPECT_EQ(completion.page.results[0].title, "Track one");
        }
    }
    // The query reaches the child as its last argument, in this form.
    EXPECT_EQ(ytdlp.recorded_arguments().back(), "ytsearch20:video");
}

TEST_F(SearchEndToEnd, CancelsReachTheChildAndTheTransfer) {
    make_both_slow();
    start_both();
    // Cancelling only after the child has reported a pid and the server has seen the request
    // ensures that both cancels reach searches that are really running.
    ASSERT_TRUE(ytdlp.waits_for_pid(10000));
    ASSERT_TRUE(server.wait_for_requests(1, 10s));
    service->cancel(1, 1);
    service->cancel(2, 1);
    const auto taken = take_at_least(*service, 2);
    ASSERT_EQ(taken.size(), 2u);
    for (const auto& completion : taken) {
        EXPECT_TRUE(completion.failed);
        EXPECT_EQ(completion.error.message, "Search cancelled");
    }
    // The child is gone and never reached its end, so the cancel ended the process instead of
    // waiting for it to exit.
    EXPECT_TRUE(process_gone(ytdlp.recorded_pid()));
    EXPECT_FALSE(ytdlp.ran_to_end());
    server.stop();
    // A count of zero means no slow body was sent in full, so the transfer was cut short.
    EXPECT_EQ(server.finished_dribbles(), 0);
}

TEST_F(SearchEndToEnd, ShutdownEndsRunningSearchesThroughTheirFlags) {
    make_both_slow();
    start_both();
    ASSERT_TRUE(ytdlp.waits_for_pid(10000));
    ASSERT_TRUE(server.wait_for_requests(1, 10s));
    // Destroying the service with both searches in flight must cancel them and wait for them. The
    // outcomes below are read as soon as reset returns, and each must hold exactly one cancelled
    // message.
    service.reset();
    EXPECT_EQ(ytdlp_outcomes->messages, std::vector<std::string>{"Search cancelled"});
    EXPECT_EQ(web_outcomes->messages, std::vector<std::string>{"Search cancelled"});
    EXPECT_TRUE(process_gone(ytdlp.recorded_pid()));
    EXPECT_FALSE(ytdlp.ran_to_end());
    server.stop();
    EXPECT_EQ(server.finished_dribbles(), 0);
}

}  // namespace
