// One guarded HTTPS GET against the scripted local server: trust through the
// test authority, refusal of an untrusted certificate, transport failures, and
// the cancel flag and deadline ending a transfer that dribbles.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <future>
#include <string>

#include "rivulo/web/https_get.h"
#include "tests/support/held_ports.h"
#include "tests/support/tls_fixture.h"

namespace {

using namespace kelvane::plugin::rivulo;
using kelvane::test_support::client_error_text;
using kelvane::test_support::ClientError;
using kelvane::test_support::RefusedTcpPort;
using kelvane::test_support::scripted;
using kelvane::test_support::ScriptedResponse;
using kelvane::test_support::TlsTestServer;
using namespace std::chrono_literals;

// The host defaults to the fixture's own host; passing another name lets the same certificate be
// tried by address and by name.
ServiceBase base_of(const TlsTestServer& server, std::string host = TlsTestServer::host()) {
    return ServiceBase{std::move(host), server.port()};
}

// A body that would take far longer than any test to trickle out.
ScriptedResponse slow_body(bool chunked) {
    ScriptedResponse response;
    response.body = std::string(4000, 'x');
    // 4000 bytes at one byte every 10 ms would take about 40 seconds, far beyond any wait in these
    // tests.
    response.dribble_bytes = 1;
    response.dribble_interval = 10ms;
    // false sends an announced length and true a chunked body, so both ways of reading a body are
    // covered.
    response.chunked = chunked;
    return response;
}

TEST(HttpsGet, TrustsTheTestAuthorityByAddressAndByName) {
    TlsTestServer server;
    ASSERT_TRUE(server.running());
    server.route("/search", scripted(200, R"({"items":[]})"));
    // Each host makes one request against the same server, which is why two requests are expected
    // below.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        const WebResponse response =
            https_get(base_of(server, host), "/search?q=a%20b", {{"Client-Id", "abc"}}, nullptr);
        ASSERT_TRUE(response.has_response) << host << ": " << response.error_text;
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, R"({"items":[]})");
        EXPECT_FALSE(response.cancelled);
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/search");
    EXPECT_EQ(requests[0].target, "/search?q=a%20b");
    // The raw target keeps "%20" as sent, while the server's parsed parameter shows it decoded to
    // a space.
    EXPECT_EQ(requests[0].params.find("q")->second, "a b");
    EXPECT_EQ(requests[0].headers.find("Client-Id")->second, "abc");
}

TEST(HttpsGet, AnyStatusIsAnAnswer) {
    TlsTestServer server;
    ASSERT_TRUE(server.running());
    // No route exists for this path, yet a 404 still counts as a response; judging the status is
    // left to the caller.
    const WebResponse response = https_get(base_of(server), "/nowhere", {}, nullptr);
    ASSERT_TRUE(response.has_response);
    EXPECT_EQ(response.status, 404);
}

TEST(HttpsGet, ADelayedAnswerStillArrives) {
    TlsTestServer server;
    ASSERT_TRUE(server.running());
    ScriptedResponse late = scripted(200, "late");
    // The default settings must wait out a 300 ms pause before the answer.
    late.delay = 300ms;
    server.route("/late", late);
    const WebResponse response = https_get(base_of(server), "/late", {}, nullptr);
    ASSERT_TRUE(response.has_response) << response.error_text;
    EXPECT_EQ(response.body, "late");
}

TEST(TlsTestServer, CapturesPostsWithTheirBodies) {
    TlsTestServer server;
    ASSERT_TRUE(server.running());
    ScriptedResponse token = scripted(200, R"({"access_token":"t"})");
    token.headers = {{"X-Served", "token"}};
    server.route("/oauth2/token", token);
    // httplib's own client is used here because https_get sends only GET, and the fixture's POST
    // capture needs checking too.
    httplib::SSLClient client(TlsTestServer::host(), server.port());
    const auto result =
        client.Post("/oauth2/token", "grant_type=client_credentials", "application/x-www-form-urlencoded");
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->body, R"({"access_token":"t"})");
    EXPECT_EQ(result->get_header_value("X-Served"), "token");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "grant_type=client_credentials");
}

TEST(HttpsGet, RefusesAServerItCannotVerify) {
    TlsTestServer server(TlsTestServer::Certificate::untrusted);
    ASSERT_TRUE(server.running());
    server.route("/search", scripted(200, "{}"));
    const WebResponse response = https_get(base_of(server), "/search", {}, nullptr);
    EXPECT_FALSE(response.has_response);
    EXPECT_EQ(response.error_text, client_error_text(ClientError::untrusted_certificate));
    // No request reached the server, so the refusal happened before any request line went out.
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(HttpsGet, NothingListening) {
    // RefusedTcpPort gives a port that refuses connections, so the failure is a connection error
    // rather than a cancel.
    const RefusedTcpPort refused;
    const WebResponse response = https_get(ServiceBase{"127.0.0.1", refused.port()}, "/search", {}, nullptr);
    EXPECT_FALSE(response.has_response);
    EXPECT_FALSE(response.cancelled);
    EXPECT_EQ(response.error_text, client_error_text(ClientError::connection));
}

TEST(HttpsGet, CancelledBeforehandSendsNothing) {
    TlsTestServer server;
    ASSERT_TRUE(server.running());
    server.route("/search", scripted(200, "{}"));
    // The flag is already set before the call, so https_get must give up before sending anything.
    const std::atomic<bool> cancel{true};
    const WebResponse response = https_get(base_of(server), "/search", {}, &cancel);
    EXPECT_TRUE(response.cancelled);
    EXPECT_FALSE(response.has_response);
    // The server is stopped before its count is read, so the count is final.
    server.stop();
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(HttpsGet, CancelEndsADribblingBody) {
    for (const bool chunked : {false, true}) {
        TlsTestServer server;
        ASSERT_TRUE(server.running());
        server.route("/search", slow_body(chunked));
        std::atomic<bool> cancel{false};
        auto pending =
            std::async(std::launch::async, [&]() { return https_get(base_of(server), "/search", {}, &cancel); });
        // Waiting until the server holds the request makes the cancel land while the body
        // dribbles, not before the request is sent.
        ASSERT_TRUE(server.wait_for_requests(1, 10s));
        cancel.store(true);
        const WebResponse response = pending.get();
        EXPECT_TRUE(response.cancelled) << "chunked " << chunked;
        EXPECT_FALSE(response.has_response);
        server.stop();
        // finished_dribbles counts bodies sent to their end; zero shows the client stopped reading
        // early.
        EXPECT_EQ(server.finished_dribbles(), 0) << "the body was read to its end";
    }
}

TEST(HttpsGet, DeadlineEndsADribblingBody) {
    TlsTestServer server;
    ASSERT_TRUE(server.running());
    server.route("/search", slow_body(false));
    WebClientSettings settings;
    // 200 ms is far shorter than the roughly 40 seconds the body needs.
    settings.deadline = 200ms;
    const WebResponse response = https_get(base_of(server), "/search", {}, nullptr, settings);
    EXPECT_FALSE(response.has_response);
    EXPECT_FALSE(response.cancelled);
    EXPECT_TRUE(response.deadline_passed);
    // A passed deadline sets deadline_passed and not cancelled, even though its error text is that
    // of a canceled client call.
    EXPECT_EQ(response.error_text, client_error_text(ClientError::canceled));
    server.stop();
    EXPECT_EQ(server.finished_dribbles(), 0);
}

}  // namespace
