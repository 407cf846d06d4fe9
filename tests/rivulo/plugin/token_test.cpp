// The app token request against a local HTTPS imitation of the identity
// service, started through the command as the user would.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/rivulo/plugin/plugin_fixture.h"
#include "tests/support/held_ports.h"
#include "tests/support/tls_fixture.h"

namespace rivulo_plugin_test {
namespace {

using namespace kelvane::devhost;
using kelvane::plugin::rivulo::testing::ScopedEnv;
using kelvane::test_support::RefusedTcpPort;
using kelvane::test_support::scripted;
using kelvane::test_support::ScriptedResponse;
using kelvane::test_support::TlsTestServer;

// The command is run by name through the fixture, as a user would run it.
constexpr const char* kCommand = "rivulo.fetch_twitch_app_token";

class TokenTest : public RivuloPluginTest {
protected:
    // The command's endpoint is this server (or origin), the client id in the
    // vault and the secret on the clipboard.
    void serve(TlsTestServer& server) { point_at(server.origin()); }
    // The endpoint override is held in env_, so it lives as long as the fixture. Calling again
    // replaces the previous override.
    void point_at(const std::string& origin) {
        env_ = std::make_unique<ScopedEnv>("KELVANE_RIVULO_TWITCH", origin.c_str());
    }
    // Vault code 1 is taken as success. The client id goes into the vault and the secret onto the
    // clipboard, which are the two places the command reads from.
    void with_credentials(const std::string& client_id = "client-7", const std::string& secret = "s3cret") {
        ASSERT_EQ(host().service<Vault>().set("plugin/rivulo", "twitch_client_id", client_id).code, 1);
        host().service<Desktop>().set_clipboard(secret);
    }
    std::optional<std::string> stored_token() {
        return host().service<Vault>().peek("plugin/rivulo", "twitch_app_access_token");
    }
    // Every log line is scanned, so a secret or client id appearing in any message fails the test.
    void expect_no_secret_logged(const std::string& client_id = "client-7", const std::string& secret = "s3cret") {
        for (const LogLine& l : host().service<LogBook>().lines()) {
            EXPECT_EQ(l.message.find(secret), std::string::npos) << l.message;
            EXPECT_EQ(l.message.find(client_id), std::string::npos) << l.message;
        }
    }

private:
    std::unique_ptr<ScopedEnv> env_;
};

struct AnswerCase {
    const char* name;
    ScriptedResponse answer;
    std::string line;                  // the last line of the command
    std::optional<std::string> token;  // stored afterwards
};

// Lets gtest print a case by its name instead of by its bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class TokenAnswerTest : public TokenTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(TokenAnswerTest, EachAnswerEndsInOneLine) {
    const AnswerCase& c = GetParam();
    TlsTestServer server;
    ASSERT_TRUE(server.running());
    server.route("/oauth2/token", c.answer);
    serve(server);
    with_credentials();
    start();
    // The command itself reports success even when the fetch fails, so each outcome shows only in
    // the log and the vault.
    ASSERT_TRUE(run(kCommand));
    const auto log = rivulo_log();
    // Between the two, only the search that a stored token puts to use says what it does.
    const size_t fetching = log.size() - (c.token ? 3 : 2);
    // With fewer lines than that, the size_t subtraction wraps around. For example, 1 − 2 gives a
    // huge index, and this check stops the test before it reads out of range.
    ASSERT_LT(fetching, log.size());
    EXPECT_EQ(log[fetching], "INFO Fetching Twitch app access token...");
    if (c.token) {
        EXPECT_EQ(log[fetching + 1], "INFO Twitch search: Helix provider registered (vault)");
    }
    EXPECT_EQ(log.back(), c.line);
    EXPECT_EQ(stored_token(), c.token);
    // Exactly one request per run, so a failed answer is not retried.
    EXPECT_EQ(server.request_count(), 1u);
    expect_no_secret_logged();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TokenAnswerTest,
    ::testing::Values(
        AnswerCase{"Stored", scripted(200, R"({"access_token":"tok-9","expires_in":5000,"token_type":"bearer"})"),
                   "INFO Twitch app access token stored; Twitch search uses the stored client id and app token now",
                   "tok-9"},
        AnswerCase{"BadRequest", scripted(400, R"({"access_token":"never"})"),
                   "ERROR fetch_twitch_app_token: Twitch returned HTTP 400. Check your client_id and client_secret.",
                   std::nullopt},
        AnswerCase{"Unauthorized", scripted(401, ""),
                   "ERROR fetch_twitch_app_token: Twitch returned HTTP 401. Check your client_id and client_secret.",
                   std::nullopt},
        AnswerCase{"EmptyToken", scripted(200, R"({"access_token":""})"),
                   "ERROR fetch_twitch_app_token: Twitch returned empty access_token", std::nullopt},
        AnswerCase{"MissingToken", scripted(200, R"({"token_type":"bearer"})"),
                   "ERROR fetch_twitch_app_token: Unexpected response format from Twitch", std::nullopt},
        AnswerCase{"NumberToken", scripted(200, R"({"access_token":42})"),
                   "ERROR fetch_twitch_app_token: Unexpected response format from Twitch", std::nullopt},
        AnswerCase{"ObjectToken", scripted(200, R"({"access_token":{"value":"x"}})"),
                   "ERROR fetch_twitch_app_token: Unexpected response format from Twitch", std::nullopt},
        AnswerCase{"NotJson", scripted(200, "access_token=tok"),
                   "ERROR fetch_twitch_app_token: Unexpected response format from Twitch", std::nullopt},
        AnswerCase{"AnArray", scripted(200, R"([{"access_token":"tok"}])"),
                   "ERROR fetch_twitch_app_token: Unexpected response format from Twitch", std::nullopt}),
    [](const ::testing::TestParamInfo<AnswerCase>& row) { return row.param.name; });

TEST_F(TokenTest, SecretAndClientIdArriveIntactInAnEncodedForm) {
    TlsTestServer server;
    ASSERT_TRUE(server.running());
    server.route("/oauth2/token", scripted(200, R"({"access_token":"tok-1"})"));
    serve(server);
    // The clipboard text is trimmed before sending. As the body shows, the outer spaces, the
    // quotes and the trailing newline are gone, while the inner space is kept.
    with_credentials("id&1=2", "  \"a&b+c= \u00e9\"\n");
    start();
    ASSERT_TRUE(run(kCommand));
    ASSERT_EQ(server.request_count(), 1u);
    const auto request = server.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/oauth2/token");
    // Fields go in the order client_id, client_secret, grant_type. &, + and = are percent-encoded,
    // a space becomes %20, and é is sent as its UTF-8 bytes %C3%A9.
    EXPECT_EQ(request.body, "client_id=id%261%3D2&client_secret=a%26b%2Bc%3D%20%C3%A9&grant_type=client_credentials");
    // The header is looked up without checking that it exists, so the request must carry a
    // Content-Type.
    EXPECT_EQ(request.headers.find("Content-Type")->second, "application/x-www-form-urlencoded");
    EXPECT_EQ(stored_token(), "tok-1");
    expect_no_secret_logged("id&1=2", "a&b+c");
}

// The endpoint is a local port that refuses connections, so the request fails before any answer
// arrives.
TEST_F(TokenTest, AnUnreachableEndpointIsARequestFailure) {
    const RefusedTcpPort refused;
    point_at("https://127.0.0.1:" + std::to_string(refused.port()));
    with_credentials();
    start();
    ASSERT_TRUE(run(kCommand));
    // rfind at position 0 only matches at the start, so this checks that the last line begins with
    // the failure prefix.
    EXPECT_EQ(rivulo_log().back().rfind("ERROR fetch_twitch_app_token: HTTP request failed: ", 0), 0u);
    EXPECT_EQ(stored_token(), std::nullopt);
}

TEST_F(TokenTest, AnUntrustedCertificateIsNeverAnswered) {
    TlsTestServer server(TlsTestServer::Certificate::untrusted);
    ASSERT_TRUE(server.running());
    server.route("/oauth2/token", scripted(200, R"({"access_token":"tok-1"})"));
    serve(server);
    with_credentials();
    start();
    ASSERT_TRUE(run(kCommand));
    EXPECT_EQ(rivulo_log().back().rfind("ERROR fetch_twitch_app_token: HTTP request failed: ", 0), 0u);
    EXPECT_EQ(stored_token(), std::nullopt);
    // The certificate check fails during the handshake, so the server never sees a request.
    EXPECT_EQ(server.request_count(), 0u);
    expect_no_secret_logged();
}

int g_clipboard_reads = 0;
// Stands in for the host's clipboard read and counts each call, so the test can show the clipboard
// is never touched.
const char* counting_clipboard(KelvaneHost*) {
    ++g_clipboard_reads;
    return "s3cret";
}

TEST_F(TokenTest, WithoutAClientIdTheClipboardStaysUnread) {
    g_clipboard_reads = 0;
    // No credentials are set, so the vault has no client id. The host table is changed before
    // start so that every clipboard read goes through the counter.
    start([](KelvaneHostTable& t) { t.get_clipboard_text = &counting_clipboard; });
    ASSERT_TRUE(run(kCommand));
    EXPECT_EQ(rivulo_log().back(),
              "ERROR fetch_twitch_app_token: twitch_client_id not in vault. Set it first with "
              "rivulo.set_twitch_client_id");
    EXPECT_EQ(g_clipboard_reads, 0);
}

TEST_F(TokenTest, AnEmptyClipboardSendsNothing) {
    TlsTestServer server;
    ASSERT_TRUE(server.running());
    serve(server);
    // The secret is only spaces and a pair of quotes. Once trimmed as in the encoding test,
    // nothing is left, so no request is sent.
    with_credentials("client-7", " \"\" ");
    start();
    ASSERT_TRUE(run(kCommand));
    EXPECT_EQ(rivulo_log().back(),
              "ERROR fetch_twitch_app_token: clipboard is empty. Copy your Twitch client secret to clipboard first.");
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(TokenTest, ARefusedStoreIsReported) {
    TlsTestServer server;
    ASSERT_TRUE(server.running());
    server.route("/oauth2/token", scripted(200, R"({"access_token":"tok-1"})"));
    serve(server);
    with_credentials();
    start();
    // The failure is injected only after with_credentials has stored the client id. The fetch
    // still happens, and only storing its token fails.
    host().service<Vault>().force(VaultOp::set, VaultForce::error);
    ASSERT_TRUE(run(kCommand));
    // The vault's own error text is carried into the logged line.
    EXPECT_EQ(rivulo_log().back(),
              "ERROR fetch_twitch_app_token: Failed to store token in vault: vault failure injected by the test");
}

}  // namespace
}  // namespace rivulo_plugin_test
