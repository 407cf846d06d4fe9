// The audio-track service's track search against its local imitation: the
// first-page request, further pages that follow the service's own next-page
// address (a "+" in it must reach the service as a "+"), what it reads from
// answers, and how failures are worded.

#include <gtest/gtest.h>
#include <string>

#include "rivulo/search/soundcloud_search_provider.h"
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

// The id holds a "/" so that its raw form can be told apart from the percent-encoded form
// "cid%2F42". The first-page path must carry the encoded form, while the decoded parameter and the
// next_href carry the raw one.
const std::string client_id = "cid/42";
const std::string encoded_client_id = "cid%2F42";

SearchRequest request_for(std::string query) {
    return SearchRequest{ProviderKind::soundcloud, std::move(query), true, true};
}

// Members are initialized in declaration order, so `service` exists before `provider` calls
// service->base(). Swapping the two declarations would dereference a null pointer.
class SoundCloudApi : public ::testing::Test {
protected:
    // Asserting here stops each test before any search runs when the imitation failed to start, so
    // no later check reads a dead server.
    void SetUp() override { ASSERT_TRUE(service->running()); }

    std::unique_ptr<ServiceImitation> service = soundcloud_imitation(client_id);
    SoundCloudSearchProvider provider{client_id, service->base()};
};

TEST_F(SoundCloudApi, NamesItself) {
    EXPECT_EQ(provider.kind(), ProviderKind::soundcloud);
    EXPECT_STREQ(provider.name(), "SoundCloud");
}

// The query "a+b" must leave as "a%2B" so the service reads a literal plus and not a space. The
// whole target is compared as one string, so the order of q, client_id, limit=20, access=playable
// and linked_partitioning=true is part of what is tested.
TEST_F(SoundCloudApi, FirstPageRequest) {
    const std::string path =
        "/search/tracks?q=a%2Bb&client_id=" + encoded_client_id + "&limit=20&access=playable&linked_partitioning=true";
    EXPECT_EQ(provider.build_request_path(request_for("a+b"), ""), path);
    const SearchOutcome outcome = run_search(provider, request_for("a+b"));
    EXPECT_TRUE(outcome.ok) << outcome.error.detail;
    const auto requests = service->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, path);
    // The decoded q comes back as "a+b", which shows the plus arrived as a plus.
    EXPECT_EQ(param_of(requests[0], "q"), "a+b");
    EXPECT_EQ(param_of(requests[0], "client_id"), client_id);
}

TEST(SoundCloudNextHref, PathAndQueryAsTheyStand) {
    struct Case {
        std::string token;
        std::string path;
    };
    const Case cases[] = {
        {"https://api.example/search/tracks?q=lo+fi&offset=20", "/search/tracks?q=lo+fi&offset=20"},
        {"https://api.example/search/tracks", "/search/tracks"},
        {"https://api.example", "/"},
        {"https://api.example?x=1", "/"},
        {"https://", "/"},
        {"/search/tracks?offset=40", "/search/tracks?offset=40"},
        {"offset=40", "offset=40"},
        {"ab", "ab"},
        {"", ""},
        {"x://", "/"},
        {"https://h/a%20b+c?d=%2B", "/a%20b+c?d=%2B"},
    };
    for (const auto& c : cases) {
        // The token is streamed on failure, so the message names which case broke.
        EXPECT_EQ(SoundCloudSearchProvider::next_href_path(c.token), c.path) << c.token;
    }
}

// Page 2 must search the same text: a client that re-encoded the "+" would ask
// for "lo+fi beats" and find nothing.
TEST_F(SoundCloudApi, TwoPagesOfOneSearch) {
    // This is the next-page address as the service would send it. The q value already mixes "+"
    // and "%20" for its two spaces, and client_id is raw.
    const std::string next_href =
        "https://api-v2.soundcloud.example/search/tracks?q=lo+fi%20beats&client_id=" + client_id +
        "&offset=20&limit=20&access=playable&linked_partitioning=true";
    service->add_page("lo fi beats", "",
                      scripted(200, R"({"collection":[{"id":1,"permalink_url":"https://sc/t1"}],"next_href":")" +
                                        next_href + R"("})"));
    // The second page is registered under "20", matching the offset=20 inside next_href, so it is
    // served only if that address is followed as it stands.
    service->add_page("lo fi beats", "20",
                      scripted(200, R"({"collection":[{"id":21,"permalink_url":"https://sc/t21"}],"next_href":null})"));

    const SearchOutcome first = run_search(provider, request_for("lo fi beats"));
    ASSERT_TRUE(first.ok) << first.error.detail;
    EXPECT_EQ(first.ids(), std::vector<std::string>{"1"});
    // The token handed back is the whole absolute next_href, not just its path, and has_more is
    // true because that token is non-empty.
    EXPECT_EQ(first.page.next_page_token, next_href);
    EXPECT_TRUE(first.page.has_more);

    // The request text differs on purpose: page 2 must take its query only from the token.
    // Rebuilding the query from the request would miss the "20" page.
    const SearchOutcome second = run_search(provider, request_for("ignored on page 2"), first.page.next_page_token);
    ASSERT_TRUE(second.ok) << second.error.detail;
    EXPECT_EQ(second.ids(), std::vector<std::string>{"21"});
    EXPECT_FALSE(second.page.has_more);

    // Both went to the provider's own host, the second with the address's path and query unchanged.
    const auto requests = service->requests();
    ASSERT_EQ(requests.size(), 2u);
    // The target is next_href with its scheme and host removed, and "+" and "%20" kept byte for
    // byte, so both pages went to the configured host.
    EXPECT_EQ(requests[1].target, SoundCloudSearchProvider::next_href_path(next_href));
    EXPECT_EQ(param_of(requests[1], "q"), "lo fi beats");
    EXPECT_EQ(param_of(requests[1], "client_id"), client_id);
}

// Only entries with a positive integer id that fits in 64 signed bits and a non-empty
// permalink_url survive. A string id "104", 0, -5, 2^63, 1.5, a missing or empty permalink, and
// the non-object entries are all dropped. An empty or missing title becomes "Untitled", and a
// "user" that is a string instead of an object gives no subtitle.
TEST_F(SoundCloudApi, ReadingTracks) {
    service->add_page("cats", "", scripted(200, R"({"next_href":"https://h/next","collection":[
        {"id":101,"permalink_url":"https://sc/a/one","title":"One","user":{"username":"Ann"},
         "genre":"Jazz","artwork_url":"https://i1.sndcdn.com/artworks-1-large.jpg","duration":180000},
        {"id":102,"permalink_url":"https://sc/a/two","title":""},
        {"id":103,"permalink_url":"https://sc/a/three","user":"Ann"},
        {"id":9223372036854775807,"permalink_url":"https://sc/max","title":"Max"},
        {"id":"104","permalink_url":"https://sc/string"},
        {"id":0,"permalink_url":"https://sc/zero"},
        {"id":-5,"permalink_url":"https://sc/negative"},
        {"id":9223372036854775808,"permalink_url":"https://sc/too-big"},
        {"id":1.5,"permalink_url":"https://sc/fraction"},
        {"id":105},
        {"id":106,"permalink_url":""},
        "track", null
    ]})"));
    const SearchOutcome outcome = run_search(provider, request_for("cats"));
    ASSERT_TRUE(outcome.ok) << outcome.error.detail;
    // next_href comes before collection in the body, and key order makes no difference to reading
    // it.
    EXPECT_EQ(outcome.page.next_page_token, "https://h/next");
    EXPECT_TRUE(outcome.page.has_more);
    const std::vector<ResultView> expected = {
        {"101", "https://sc/a/one", "One", "Ann", "Jazz", "https://i1.sndcdn.com/artworks-1-large.jpg", "TRACK", false,
         true},
        {"102", "https://sc/a/two", "Untitled", "", "", "", "TRACK", false, true},
        {"103", "https://sc/a/three", "Untitled", "", "", "", "TRACK", false, true},
        {"9223372036854775807", "https://sc/max", "Max", "", "", "", "TRACK", false, true},
    };
    EXPECT_EQ(views_of(outcome.page), expected);
    // Every kept result is a SoundCloud track, whichever optional fields it had.
    for (const auto& result : outcome.page.results) {
        EXPECT_EQ(result.kind, ProviderKind::soundcloud);
        EXPECT_EQ(result.media_type, MediaType::track);
    }
}

TEST_F(SoundCloudApi, NoFurtherPage) {
    // A null, absent, empty or non-string next_href all end paging: the token stays empty and
    // has_more is false.
    for (const std::string body : {R"({"collection":[],"next_href":null})", R"({"collection":[]})",
                                   R"({"collection":[],"next_href":""})", R"({"collection":[],"next_href":3})"}) {
        SCOPED_TRACE(body);
        service->add_page("q", "", scripted(200, body));
        const SearchOutcome outcome = run_search(provider, request_for("q"));
        ASSERT_TRUE(outcome.ok);
        EXPECT_TRUE(outcome.page.next_page_token.empty());
        EXPECT_FALSE(outcome.page.has_more);
    }
}

TEST_F(SoundCloudApi, ErrorsByStatus) {
    const std::string auth = "SoundCloud authentication failed. Check client ID configuration.";
    const std::string denied = "SoundCloud access denied. Client ID may be invalid or revoked.";
    // The detail adds the first errors[] entry's error_message when there is one. The top-level
    // "error" is used only when "errors" is empty or absent. A non-empty errors array with no
    // usable message, as in the {"other":"x"} and "plain" cases, suppresses that fallback. 429 and
    // 502 are retryable, and a 200 whose body is empty or an array counts as a parse failure.
    expect_errors(
        provider, *service, request_for("cats"), "SoundCloud",
        {
            {401, R"({"errors":[{"error_message":"401 - Unauthorized"}]})", auth,
             "HTTP 401 from search/tracks: 401 - Unauthorized", false},
            {401, R"({"errors":[{"other":"x"}],"error":"ignored"})", auth, "HTTP 401 from search/tracks", false},
            {403, R"({"errors":[],"error":"Forbidden"})", denied, "HTTP 403 from search/tracks: Forbidden", false},
            {403, R"({"error":""})", denied, "HTTP 403 from search/tracks", false},
            {400, R"({"errors":["plain"],"error":"ignored"})", "Invalid search request", "HTTP 400 from search/tracks",
             false},
            {429, "", "Rate limited — try again later", "HTTP 429 from search/tracks", true},
            {502, "<html>", "SoundCloud service temporarily unavailable", "HTTP 502 from search/tracks", true},
            {418, R"({"error":"teapot"})", "SoundCloud API error (HTTP 418)", "HTTP 418 from search/tracks: teapot",
             false},
            {200, "", "Failed to parse SoundCloud response", "JSON parse error on response body", false},
            {200, "[]", "Failed to parse SoundCloud response", "JSON parse error on response body", false},
        });
}

// An id the imitation does not expect is refused with 401, which shows the configured id really
// travels with the request.
TEST_F(SoundCloudApi, AWrongClientIdIsRefusedAndNeverEchoed) {
    SoundCloudSearchProvider wrong("other", service->base());
    const SearchOutcome refused = run_search(wrong, request_for("cats"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error.message, "SoundCloud authentication failed. Check client ID configuration.");
    EXPECT_EQ(refused.error.detail, "HTTP 401 from search/tracks: 401 - Unauthorized");

    // The 403 body echoes the id in its encoded form, and the detail masks it as "***". So masking
    // covers the percent-encoded spelling as well as the raw one.
    service->answer_all(scripted(403, R"({"error":"client_id=cid%2F42 revoked"})"));
    const SearchOutcome echoed = run_search(provider, request_for("cats"));
    EXPECT_EQ(echoed.error.detail, "HTTP 403 from search/tracks: client_id=*** revoked");
}

// Nothing listens on the refused port. The error names the configured host and port, not
// "elsewhere" from the token, so a next-page address never changes which host is contacted. A
// failed connection is retryable.
TEST(SoundCloudApiTransport, NoResponse) {
    const RefusedTcpPort refused;
    SoundCloudSearchProvider provider(client_id, ServiceBase{TlsTestServer::host(), refused.port()});
    const SearchOutcome outcome =
        run_search(provider, request_for("cats"), "https://elsewhere/search/tracks?offset=20");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.provider, "SoundCloud");
    EXPECT_EQ(outcome.error.message, std::string("Network error — check your connection: could not connect to ") +
                                         TlsTestServer::host() + ":" + std::to_string(refused.port()));
    EXPECT_EQ(outcome.error.detail, "httplib error: " + client_error_text(ClientError::connection));
    EXPECT_TRUE(outcome.error.retryable);
}

}  // namespace
