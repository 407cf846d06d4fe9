// The live-stream service's channel search against its local imitation: the
// request with its two credential headers, what it reads from answers, and how
// failures are worded.

#include <gtest/gtest.h>
#include <string>

#include "rivulo/search/twitch_search_provider.h"
#include "tests/rivulo/search/web_provider_cases.h"
#include "tests/rivulo/support/search_outcome.h"
#include "tests/rivulo/support/service_imitations.h"
#include "tests/support/held_ports.h"
#include "tests/support/tls_fixture.h"

namespace {

using namespace kelvane::plugin::rivulo;
using namespace rivulo_testkit;
using namespace web_provider_cases;
using kelvane::test_support::client_error_text;
using kelvane::test_support::ClientError;
using kelvane::test_support::RefusedTcpPort;
using kelvane::test_support::scripted;
using kelvane::test_support::TlsTestServer;

// The token holds "/" and "+", so the tests show it travels raw in the Authorization header and is
// masked wherever a body echoes it.
const std::string client_id = "client-7";
const std::string token = "tok/en+1";

// live_only defaults to false, so only the cases that ask for it add the live_only parameter.
SearchRequest request_for(std::string query, bool live_only = false) {
    return SearchRequest{ProviderKind::twitch, std::move(query), live_only, false};
}

class TwitchApi : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service->running()); }

    std::unique_ptr<ServiceImitation> service = twitch_imitation(client_id, token);
    TwitchAddresses addresses{service->base(), ServiceBase{"www.twitch.tv", 443}};
    TwitchSearchProvider provider{client_id, token, addresses};
};

TEST_F(TwitchApi, NamesItself) {
    EXPECT_EQ(provider.kind(), ProviderKind::twitch);
    EXPECT_STREQ(provider.name(), "Twitch");
}

TEST_F(TwitchApi, CapturedRequestsAndHeaders) {
    struct Case {
        std::string query;
        bool live_only;
        std::string cursor;
        std::string path;
    };
    // Spaces are encoded as "%20", not "+", and "&" and "=" are escaped. live_only=true appears
    // only when asked for, and an empty cursor leaves out "after" entirely. For example, "eyJi=="
    // is sent as "after=eyJi%3D%3D".
    const Case cases[] = {
        {"lo fi", true, "abc", "/helix/search/channels?query=lo%20fi&first=20&live_only=true&after=abc"},
        {"speed run", false, "", "/helix/search/channels?query=speed%20run&first=20"},
        {"a&b", false, "eyJi==", "/helix/search/channels?query=a%26b&first=20&after=eyJi%3D%3D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(provider.build_request_path(request_for(c.query, c.live_only), c.cursor), c.path);
        const SearchOutcome outcome = run_search(provider, request_for(c.query, c.live_only), c.cursor);
        EXPECT_TRUE(outcome.ok) << outcome.error.message << " " << outcome.error.detail;
        // Requests pile up across the loop, so back() is the one this iteration just sent.
        const auto request = service->requests().back();
        EXPECT_EQ(request.target, c.path);
        EXPECT_EQ(param_of(request, "query"), c.query);
        EXPECT_EQ(param_of(request, "after"), c.cursor);
        // The bearer token and client id reach the headers unencoded, "/" and "+" included.
        EXPECT_EQ(header_of(request, "Authorization"), "Bearer " + token);
        EXPECT_EQ(header_of(request, "Client-Id"), client_id);
    }
}

TEST_F(TwitchApi, ReadingChannels) {
    // A channel is kept only when it is an object whose id is a non-empty string and whose
    // broadcaster_login is non-empty. The numeric id 5, a missing or empty id, an empty or missing
    // login, [] and 3 are all dropped.
    service->add_page("cats", "", scripted(200, R"({"pagination":{"cursor":"c2"},"data":[
        {"id":"1","broadcaster_login":"catlive","display_name":"CatLive","title":"Sleeping",
         "game_name":"Just Chatting","thumbnail_url":"https://img/cat.jpg","is_live":true},
        {"id":"2","broadcaster_login":"nameless","display_name":"","title":"Only a title","is_live":false},
        {"id":"3","broadcaster_login":"gamer","display_name":"Gamer","game_name":"Chess"},
        {"id":"4","broadcaster_login":"quoted","display_name":"Quoted","is_live":"true"},
        {"id":5,"broadcaster_login":"numberid","display_name":"skipped"},
        {"broadcaster_login":"noid","display_name":"skipped"},
        {"id":"","broadcaster_login":"emptyid"},
        {"id":"6","broadcaster_login":"","display_name":"skipped"},
        {"id":"7","display_name":"no login"},
        [], 3,
        {"id":"8","broadcaster_login":"a&b/c#d","display_name":"Odd","is_live":true}
    ]})"));
    const SearchOutcome outcome = run_search(provider, request_for("cats"));
    ASSERT_TRUE(outcome.ok) << outcome.error.detail;
    // The next token is pagination.cursor, here "c2".
    EXPECT_EQ(outcome.page.next_page_token, "c2");
    EXPECT_TRUE(outcome.page.has_more);
    const std::string web = "https://www.twitch.tv/";
    // An empty display_name falls back to the login. The subtitle joins title and game_name with "
    // - ", or shows whichever one exists. Only a JSON true for is_live gives LIVE and playable;
    // the string "true" reads as OFFLINE. The login is percent-encoded into the link, so "a&b/c#d"
    // becomes "a%26b%2Fc%23d".
    const std::vector<ResultView> expected = {
        {"1", web + "catlive", "CatLive", "Sleeping - Just Chatting", "", "https://img/cat.jpg", "LIVE", true, true},
        {"2", web + "nameless", "nameless", "Only a title", "", "", "OFFLINE", false, false},
        {"3", web + "gamer", "Gamer", "Chess", "", "", "OFFLINE", false, false},
        {"4", web + "quoted", "Quoted", "", "", "", "OFFLINE", false, false},
        {"8", web + "a%26b%2Fc%23d", "Odd", "", "", "", "LIVE", true, true},
    };
    EXPECT_EQ(views_of(outcome.page), expected);
    for (const auto& result : outcome.page.results) {
        EXPECT_EQ(result.kind, ProviderKind::twitch);
        EXPECT_EQ(result.media_type, MediaType::channel);
    }
}

TEST_F(TwitchApi, CursorsLeadToFollowingPages) {
    struct Case {
        std::string body;
        std::string token;
    };
    // A cursor counts only when pagination is an object holding a string cursor. A missing
    // pagination, an empty one, a numeric cursor or a string pagination all leave the token empty
    // and has_more false.
    const Case cases[] = {
        {R"({"data":[],"pagination":{"cursor":"next"}})", "next"},
        {R"({"data":[]})", ""},
        {R"({"data":[],"pagination":{}})", ""},
        {R"({"data":[],"pagination":{"cursor":7}})", ""},
        {R"({"data":[],"pagination":"cursor"})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        service->add_page("q", "", scripted(200, c.body));
        const SearchOutcome outcome = run_search(provider, request_for("q"));
        ASSERT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.page.next_page_token, c.token);
        EXPECT_EQ(outcome.page.has_more, !c.token.empty());
    }
    // The page registered under "next" is served only when the cursor is sent back as "after".
    service->add_page("q", "next", scripted(200, R"({"data":[{"id":"9","broadcaster_login":"p2"}]})"));
    const SearchOutcome second = run_search(provider, request_for("q"), "next");
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.ids(), std::vector<std::string>{"9"});
}

TEST_F(TwitchApi, ErrorsByStatus) {
    const std::string auth = "Twitch authentication failed. Check client ID and access token.";
    // The "message" field is appended to the detail only when it is a non-empty string, so 7 and
    // "" add nothing. Unlike SoundCloud, a 403 here is a generic API error and not an
    // authentication failure. Any 5xx tried here is retryable, and a 200 body whose top level is
    // not an object ("<html>", "42") is a parse failure.
    expect_errors(provider, *service, request_for("cats"), "Twitch",
                  {
                      {401, R"({"message":"Invalid OAuth token"})", auth,
                       "HTTP 401 from search/channels: Invalid OAuth token", false},
                      {401, R"({"message":""})", auth, "HTTP 401 from search/channels", false},
                      {403, R"({"message":"Forbidden"})", "Twitch API error (HTTP 403)",
                       "HTTP 403 from search/channels: Forbidden", false},
                      {400, R"({"message":7})", "Invalid search request", "HTTP 400 from search/channels", false},
                      {429, "", "Rate limited — try again later", "HTTP 429 from search/channels", true},
                      {500, "{}", "Twitch service temporarily unavailable", "HTTP 500 from search/channels", true},
                      {503, R"({"message":"down"})", "Twitch service temporarily unavailable",
                       "HTTP 503 from search/channels: down", true},
                      {404, "", "Twitch API error (HTTP 404)", "HTTP 404 from search/channels", false},
                      {200, "<html>", "Failed to parse Twitch response", "JSON parse error on response body", false},
                      {200, "42", "Failed to parse Twitch response", "JSON parse error on response body", false},
                  });
}

TEST_F(TwitchApi, AWrongTokenIsRefusedAndNeverEchoed) {
    // The imitation answers an unknown token with 401 "Invalid OAuth token", so the token really
    // travels.
    TwitchSearchProvider wrong(client_id, "expired", addresses);
    const SearchOutcome refused = run_search(wrong, request_for("cats"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error.message, "Twitch authentication failed. Check client ID and access token.");
    EXPECT_EQ(refused.error.detail, "HTTP 401 from search/channels: Invalid OAuth token");

    // This body echoes both the token and the client id, and the detail masks both as "***".
    service->answer_all(scripted(401, R"({"message":"token tok/en+1 of client-7 expired"})"));
    const SearchOutcome echoed = run_search(provider, request_for("cats"));
    EXPECT_EQ(echoed.error.detail, "HTTP 401 from search/channels: token *** of *** expired");
}

TEST(TwitchApiTransport, NoResponse) {
    const RefusedTcpPort refused;
    const ServiceBase nowhere{TlsTestServer::host(), refused.port()};
    // TwitchAddresses::at builds the provider's addresses from the single unreachable base. The
    // error names that base's host and port, and the connection failure is retryable.
    TwitchSearchProvider provider(client_id, token, TwitchAddresses::at(nowhere));
    const SearchOutcome outcome = run_search(provider, request_for("cats"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.provider, "Twitch");
    EXPECT_EQ(outcome.error.message, std::string("Network error — check your connection: could not connect to ") +
                                         TlsTestServer::host() + ":" + std::to_string(refused.port()));
    EXPECT_EQ(outcome.error.detail, "httplib error: " + client_error_text(ClientError::connection));
    EXPECT_TRUE(outcome.error.retryable);
}

}  // namespace
