// The shared steps of the web search providers, through a provider for a
// made-up service: reading answers, mapping failures, and real requests to the
// scripted local HTTPS server (cancels, transport failures, secrecy of keys).

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "rivulo/search/search_service.h"
#include "tests/rivulo/support/recording_logger.h"
#include "tests/rivulo/support/search_waits.h"
#include "tests/rivulo/support/test_web_provider.h"
#include "tests/support/held_ports.h"
#include "tests/support/tls_fixture.h"

namespace {

using namespace kelvane::plugin::rivulo;
using namespace rivulo_testkit;
using kelvane::test_support::client_error_text;
using kelvane::test_support::ClientError;
using kelvane::test_support::RefusedTcpPort;
using kelvane::test_support::scripted;
using kelvane::test_support::ScriptedResponse;
using kelvane::test_support::TlsTestServer;
using namespace std::chrono_literals;

// The "/" in the key lets the tests tell the raw key from its encoded form "SECRET-KEY%2F1" in the
// target, and check that neither form leaks.
const std::string key = "SECRET-KEY/1";
const std::string encoded_key = "SECRET-KEY%2F1";

// search reports success as a bool and fills either page or error through out-parameters. This
// struct keeps all three together for the checks.
struct Outcome {
    bool ok = false;
    SearchPage page;
    SearchError error;
};

// cancel stays null unless a test hands in a flag, and an empty token asks for the first page.
Outcome run_search(TestWebProvider& provider, const std::string& query, const std::string& token = "",
                   const std::atomic<bool>* cancel = nullptr) {
    Outcome outcome;
    outcome.ok = provider.search(SearchRequest{ProviderKind::soundcloud, query, false, false}, token, cancel,
                                 outcome.page, outcome.error);
    return outcome;
}

std::vector<std::string> ids_of(const SearchPage& page) {
    std::vector<std::string> ids;
    for (const auto& result : page.results) ids.push_back(result.id);
    return ids;
}

// parse_response is driven directly with a status and body. Only objects in an "items" array with
// an id are kept, and a non-array "items" gives an empty but successful page. "next" must be a
// string to become the token. A top-level value that is not an object, or an empty body, is a
// parse failure. 401 and 403 share one message. A 302 is reported as an API error even with a
// valid body, and the key is masked as "***" in the detail.
TEST(WebSearchFrame, ReadingAnswers) {
    struct Case {
        int status;
        std::string body;
        bool ok;
        std::vector<std::string> ids;
        std::string token;
        std::string message;
        std::string detail;
        bool retryable;
    };
    const std::string parse_failure = "Failed to parse Test response";
    const std::string json_error = "JSON parse error on response body";
    const Case cases[] = {
        {200, R"({"items":[{"id":"a","title":"A"},{"id":"b"}],"next":"T2"})", true, {"a", "b"}, "T2", "", "", false},
        {200,
         R"({"items":[1,"x",{"id":"a"},null,{"title":"no id"},[],{"id":"c"}]})",
         true,
         {"a", "c"},
         "",
         "",
         "",
         false},
        {200, R"({"next":"T"})", true, {}, "T", "", "", false},
        {200, R"({"items":{"id":"a"}})", true, {}, "", "", "", false},
        {200, R"({"items":[],"next":5})", true, {}, "", "", "", false},
        {200, "not json", false, {}, "", parse_failure, json_error, false},
        {200, R"([{"id":"a"}])", false, {}, "", parse_failure, json_error, false},
        {200, R"("text")", false, {}, "", parse_failure, json_error, false},
        {200, "", false, {}, "", parse_failure, json_error, false},
        {400,
         R"({"message":"bad q"})",
         false,
         {},
         "",
         "Invalid search request",
         "HTTP 400 from test/search: bad q",
         false},
        {401, "{}", false, {}, "", "Test credentials rejected", "HTTP 401 from test/search", false},
        {403,
         R"({"message":"key SECRET-KEY/1 is bad"})",
         false,
         {},
         "",
         "Test credentials rejected",
         "HTTP 403 from test/search: key *** is bad",
         false},
        {429, "", false, {}, "", "Rate limited — try again later", "HTTP 429 from test/search", true},
        {500, "<html>", false, {}, "", "Test service temporarily unavailable", "HTTP 500 from test/search", true},
        {503,
         R"({"message":"down"})",
         false,
         {},
         "",
         "Test service temporarily unavailable",
         "HTTP 503 from test/search: down",
         true},
        {404, R"({"message":""})", false, {}, "", "Test API error (HTTP 404)", "HTTP 404 from test/search", false},
        {302,
         R"({"items":[{"id":"a"}]})",
         false,
         {},
         "",
         "Test API error (HTTP 302)",
         "HTTP 302 from test/search",
         false},
    };
    TestWebProvider provider(ServiceBase{"127.0.0.1", 9}, key);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        SearchPage page;
        SearchError error;
        EXPECT_EQ(provider.parse_response(c.status, c.body, page, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(ids_of(page), c.ids);
            EXPECT_EQ(page.next_page_token, c.token);
            // has_more is exactly whether the token is non-empty: "T2" gives true and "" gives
            // false.
            EXPECT_EQ(page.has_more, !c.token.empty());
            // On success the error is left untouched, so its message stays empty.
            EXPECT_TRUE(error.message.empty());
        } else {
            EXPECT_EQ(error.provider, "Test");
            EXPECT_EQ(error.message, c.message);
            EXPECT_EQ(error.detail, c.detail);
            EXPECT_EQ(error.retryable, c.retryable);
        }
    }
}

// Each test gets its own TLS server, and base() points a provider at it, so requests and routes
// never leak between tests.
class WebSearchOverHttps : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.running()); }
    ServiceBase base() const { return ServiceBase{TlsTestServer::host(), server.port()}; }

    TlsTestServer server;
};

TEST_F(WebSearchOverHttps, OnePageOfResults) {
    server.route("/search", scripted(200, R"({"items":[{"id":"t1","title":"One"},{"id":"t2"}],"next":"P2"})"));
    TestWebProvider provider(base(), key);
    // The query holds a space, "&", "=", "/" and two non-ASCII bytes. Each is percent-encoded with
    // uppercase hex, with the space as "%20". The key follows encoded, and the token is sent as
    // page=P1.
    const Outcome outcome = run_search(provider, "a b&c=d/\xC3\xA9", "P1");
    ASSERT_TRUE(outcome.ok) << outcome.error.detail;
    EXPECT_EQ(ids_of(outcome.page), (std::vector<std::string>{"t1", "t2"}));
    EXPECT_EQ(outcome.page.results[0].title, "One");
    EXPECT_EQ(outcome.page.next_page_token, "P2");
    EXPECT_TRUE(outcome.page.has_more);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/search?q=a%20b%26c%3Dd%2F%C3%A9&key=" + encoded_key + "&page=P1");
    // The provider's own header reaches the server on the real request.
    EXPECT_EQ(requests[0].headers.find("X-Test")->second, "yes");
}

// These are the same status rules as the parse table, now over HTTP, which shows that status and
// body cross the wire unchanged. The route is replaced before each case.
TEST_F(WebSearchOverHttps, StatusesOverTheWire) {
    struct Case {
        int status;
        std::string message;
        bool retryable;
    };
    const Case cases[] = {
        {400, "Invalid search request", false},
        {429, "Rate limited — try again later", true},
        {503, "Test service temporarily unavailable", true},
        {404, "Test API error (HTTP 404)", false},
    };
    TestWebProvider provider(base(), key);
    for (const auto& c : cases) {
        server.route("/search", scripted(c.status, R"({"message":"because"})"));
        const Outcome outcome = run_search(provider, "q");
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error.message, c.message);
        EXPECT_EQ(outcome.error.detail, "HTTP " + std::to_string(c.status) + " from test/search: because");
        EXPECT_EQ(outcome.error.retryable, c.retryable);
    }
}

// With the flag already set, the search fails with "Search cancelled", an empty detail and no
// retry. The count is read after stop(), so zero means no request reached the server.
TEST_F(WebSearchOverHttps, CancelledBeforehandSendsNothing) {
    server.route("/search", scripted(200, R"({"items":[]})"));
    TestWebProvider provider(base(), key);
    const std::atomic<bool> cancel{true};
    const Outcome outcome = run_search(provider, "q", "", &cancel);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.provider, "Test");
    EXPECT_EQ(outcome.error.message, "Search cancelled");
    EXPECT_TRUE(outcome.error.detail.empty());
    EXPECT_FALSE(outcome.error.retryable);
    server.stop();
    EXPECT_EQ(server.request_count(), 0u);
}

// The body, about 4012 bytes sent one byte every 10 ms, would take about 40 s, so the search is
// still reading when cancel is set. Waiting for the request first makes sure the cancel hits a
// transfer in progress. finished_dribbles() being 0 shows the answer was abandoned part way.
TEST_F(WebSearchOverHttps, CancelEndsADribblingAnswer) {
    ScriptedResponse slow = scripted(200, R"({"items":[)" + std::string(4000, ' ') + "]}");
    slow.dribble_bytes = 1;
    slow.dribble_interval = 10ms;
    server.route("/search", slow);
    TestWebProvider provider(base(), key);
    std::atomic<bool> cancel{false};
    auto pending = std::async(std::launch::async, [&]() { return run_search(provider, "q", "", &cancel); });
    ASSERT_TRUE(server.wait_for_requests(1, 10s));
    cancel.store(true);
    const Outcome outcome = pending.get();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.message, "Search cancelled");
    EXPECT_TRUE(outcome.error.detail.empty());
    server.stop();
    EXPECT_EQ(server.finished_dribbles(), 0);
}

// 4000 spaces at one byte per 10 ms need about 40 s, far past the 200 ms deadline. The message
// names the server and the deadline in ms, and the detail adds httplib's canceled text. It is
// retryable.
TEST_F(WebSearchOverHttps, AnAnswerThatNeverCompletesMeetsTheDeadline) {
    ScriptedResponse slow = scripted(200, std::string(4000, ' '));
    slow.dribble_bytes = 1;
    slow.dribble_interval = 10ms;
    server.route("/search", slow);
    WebClientSettings settings;
    settings.deadline = 200ms;
    TestWebProvider provider(base(), key, settings);
    const Outcome outcome = run_search(provider, "q");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.message, std::string("Network error — check your connection: the server at ") +
                                         TlsTestServer::host() + ":" + std::to_string(server.port()) +
                                         " gave no complete answer within 200 ms");
    EXPECT_EQ(outcome.error.detail,
              "httplib error: " + client_error_text(ClientError::canceled) + " (no complete answer within 200 ms)");
    EXPECT_TRUE(outcome.error.retryable);
}

// A refused port and a server whose certificate is not trusted both give retryable network errors,
// told apart by their cause and httplib error text.
TEST(WebSearchTransport, NoAnswerIsARetryableNetworkError) {
    TlsTestServer untrusted(TlsTestServer::Certificate::untrusted);
    ASSERT_TRUE(untrusted.running());
    untrusted.route("/search", scripted(200, R"({"items":[]})"));
    const RefusedTcpPort refused;
    struct Case {
        const char* name;
        int port;
        ClientError error;
        std::string cause;
    };
    const auto server = [](int port) { return "127.0.0.1:" + std::to_string(port); };
    const Case cases[] = {
        {"nothing listening", refused.port(), ClientError::connection,
         "could not connect to " + server(refused.port())},
        {"untrusted certificate", untrusted.port(), ClientError::untrusted_certificate,
         "could not connect to " + server(untrusted.port()) + " (its certificate is not trusted)"},
    };
    for (const auto& c : cases) {
        TestWebProvider provider(ServiceBase{"127.0.0.1", c.port}, key);
        const Outcome outcome = run_search(provider, "q");
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error.provider, "Test");
        EXPECT_EQ(outcome.error.message, "Network error — check your connection: " + c.cause);
        EXPECT_EQ(outcome.error.detail, "httplib error: " + client_error_text(c.error));
        EXPECT_TRUE(outcome.error.retryable);
    }
    // No request reached the untrusted server, so the search stopped before sending anything to
    // it.
    EXPECT_EQ(untrusted.request_count(), 0u);
}

// Each failing status runs a full search through SearchService with a recording logger. The answer
// echoes the key both raw and encoded. Neither form may appear in the error's provider, message or
// detail, nor in any logged line.
TEST_F(WebSearchOverHttps, TheKeyNeverReachesALogLineOrAnError) {
    RecordingLogger log;
    SearchService service(log.logger());
    service.add_provider(std::make_unique<TestWebProvider>(base(), key));
    const std::string echoes = "key " + key + " (" + encoded_key + ") rejected";
    const int statuses[] = {401, 403, 400, 429, 500, 404};
    uint64_t generation = 0;
    for (const int status : statuses) {
        server.route("/search", scripted(status, R"({"message":")" + echoes + R"("})"));
        // Each start gets a new generation number, and take_at_least collects exactly one failed
        // result for it.
        service.start(ProviderKind::soundcloud, SearchRequest{ProviderKind::soundcloud, "q", false, false}, "", 1,
                      ++generation);
        const auto taken = take_at_least(service, 1);
        ASSERT_EQ(taken.size(), 1u);
        ASSERT_TRUE(taken[0].failed);
        for (const std::string* text : {&taken[0].error.provider, &taken[0].error.message, &taken[0].error.detail}) {
            EXPECT_EQ(text->find(key), std::string::npos) << *text;
            EXPECT_EQ(text->find(encoded_key), std::string::npos) << *text;
        }
    }
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find(key), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find(encoded_key), std::string::npos) << line.text;
    }
    // The key did travel, as the service requires.
    EXPECT_NE(server.requests().at(0).target.find("&key=" + encoded_key), std::string::npos);
}

}  // namespace
