// The video service's search provider against its local imitation: the
// request it sends, what it reads from answers, and how failures are worded.

#include <gtest/gtest.h>
#include <string>

#include "rivulo/search/youtube_api_search_provider.h"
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

// The key holds a slash so the request must percent-encode it; encoded_key is the form expected in
// the captured target, with "/" written as %2F.
const std::string api_key = "AIza-key/1";
const std::string encoded_key = "AIza-key%2F1";
// The fields selector in encoded form, with commas, slashes and parentheses written as %2C, %2F,
// %28 and %29, so the answer is limited to the next page token and each item's id, title, channel,
// description, live state and medium thumbnail.
const std::string encoded_fields =
    "nextPageToken%2Citems%28id%2FvideoId%2Csnippet%28title%2CchannelTitle%2Cdescription%2CliveBroadcastContent%"
    "2Cthumbnails%2Fmedium%2Furl%29%29";

// The fourth field is false in every request made here, and live_only defaults to false so most
// cases ask for ordinary videos.
SearchRequest request_for(std::string query, bool live_only = false) {
    return SearchRequest{ProviderKind::youtube, std::move(query), live_only, false};
}

// Each test gets a fresh imitation that accepts api_key and a provider pointed at it for searches,
// while watch and thumbnail links are built on the two fixed hosts; the expected URIs in
// ReadingItems come from those bases.
class YouTubeApi : public ::testing::Test {
protected:
    // Stops the test before any request if the imitation did not start, so later failures are not
    // mistaken for provider faults.
    void SetUp() override { ASSERT_TRUE(service->running()); }

    // Members initialise in declaration order, so service must stay declared before addresses,
    // which reads service->base().
    std::unique_ptr<ServiceImitation> service = youtube_imitation(api_key);
    VideoServiceAddresses addresses{service->base(), ServiceBase{"www.youtube.com", 443},
                                    ServiceBase{"i.ytimg.com", 443}};
    YouTubeApiSearchProvider provider{api_key, addresses};
};

TEST_F(YouTubeApi, NamesItself) {
    EXPECT_EQ(provider.kind(), ProviderKind::youtube);
    EXPECT_STREQ(provider.name(), "YouTube");
}

// Each case checks both the path the provider builds and the target the imitation actually
// received, so building and sending agree.
TEST_F(YouTubeApi, CapturedRequestPaths) {
    struct Case {
        std::string query;
        bool live_only;
        std::string token;
        std::string path;
    };
    // Parameters keep a fixed order: head, q, key, fields, then eventType=live only when
    // live_only, then pageToken only when a token is given; the second and fourth cases show each
    // optional part absent.
    const std::string head = "/youtube/v3/search?part=snippet&type=video&maxResults=20";
    const std::string tail = "&key=" + encoded_key + "&fields=" + encoded_fields;
    // "a b&c" must become a%20b%26c so the ampersand cannot split q, and in the third case "+" and
    // "/" become %2B and %2F while the two UTF-8 bytes are encoded one by one; the empty query
    // still sends a bare q=.
    const Case cases[] = {
        {"a b&c", true, "XYZ", head + "&q=a%20b%26c" + tail + "&eventType=live&pageToken=XYZ"},
        {"lo fi", false, "", head + "&q=lo%20fi" + tail},
        {"caf\xC3\xA9+/", false, "a/b=", head + "&q=caf%C3%A9%2B%2F" + tail + "&pageToken=a%2Fb%3D"},
        {"", true, "", head + "&q=" + tail + "&eventType=live"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(provider.build_request_path(request_for(c.query, c.live_only), c.token), c.path);
        // Counting requests first lets the check below demand exactly one new request per search,
        // whatever earlier cases sent.
        const size_t before = service->requests().size();
        const SearchOutcome outcome = run_search(provider, request_for(c.query, c.live_only), c.token);
        EXPECT_TRUE(outcome.ok) << outcome.error.message << " " << outcome.error.detail;
        const auto requests = service->requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().target, c.path);
        // Reading q and pageToken back must give the raw inputs, so the encoding round-trips; an
        // empty token reads back as empty.
        EXPECT_EQ(param_of(requests.back(), "q"), c.query);
        EXPECT_EQ(param_of(requests.back(), "pageToken"), c.token);
        // The key travels only as the key query parameter, never as an Authorization header.
        EXPECT_EQ(header_of(requests.back(), "Authorization"), "");
    }
}

TEST_F(YouTubeApi, ReadingItems) {
    // Valid and malformed items are mixed: entries whose id is not an object or whose videoId is
    // missing, empty or not a string are dropped, while items with no snippet or a non-object
    // snippet are kept with empty text.
    service->add_page("cats", "", scripted(200, R"({"nextPageToken":"P2","items":[
        {"id":{"videoId":"live1"},"snippet":{"title":"Live cats","channelTitle":"Cat TV",
          "description":"All day","liveBroadcastContent":"live",
          "thumbnails":{"medium":{"url":"https://elsewhere/ignored.jpg"}}}},
        {"id":{"videoId":"soon1"},"snippet":{"title":"Soon","liveBroadcastContent":"upcoming"}},
        {"id":{"videoId":"vid1"},"snippet":{"title":"A video","liveBroadcastContent":"none"}},
        {"id":{"videoId":"vid2"},"snippet":{"title":7,"channelTitle":"C"}},
        {"id":"stringid","snippet":{"title":"skipped"}},
        {"id":{"kind":"youtube#video"},"snippet":{"title":"skipped"}},
        {"id":{"videoId":""}},
        {"id":{"videoId":42}},
        {"id":{"videoId":"bare1"}},
        {"id":{"videoId":"bare2"},"snippet":"not an object"},
        12, "text", null,
        {"id":{"videoId":"a&b/c#d"},"snippet":{"title":"Odd id"}}
    ]})"));
    const SearchOutcome outcome = run_search(provider, request_for("cats"));
    ASSERT_TRUE(outcome.ok) << outcome.error.detail;
    // The answer's nextPageToken is passed through, and a non-empty token sets has_more.
    EXPECT_EQ(outcome.page.next_page_token, "P2");
    EXPECT_TRUE(outcome.page.has_more);
    const std::string watch = "https://www.youtube.com/watch?v=";
    // Thumbnails are built from the id on the thumbnail host, never taken from the answer: live1's
    // answer names another address, yet this one is expected.
    const auto thumb = [](const std::string& id) { return "https://i.ytimg.com/vi/" + id + "/mqdefault.jpg"; };
    // Seven of the fourteen array entries survive, in answer order. Badges map live to LIVE,
    // upcoming to UPCOMING, and none or absent to VIDEO; the first flag is true only for live1 and
    // the second false only for soon1. bare1 and bare2 get no thumbnail or badge, vid2's numeric
    // title reads as empty, and the odd id stays raw as id but is percent-encoded in both links.
    const std::vector<ResultView> expected = {
        {"live1", watch + "live1", "Live cats", "Cat TV", "All day", thumb("live1"), "LIVE", true, true},
        {"soon1", watch + "soon1", "Soon", "", "", thumb("soon1"), "UPCOMING", false, false},
        {"vid1", watch + "vid1", "A video", "", "", thumb("vid1"), "VIDEO", false, true},
        {"vid2", watch + "vid2", "", "C", "", thumb("vid2"), "VIDEO", false, true},
        {"bare1", watch + "bare1", "", "", "", "", "", false, true},
        {"bare2", watch + "bare2", "", "", "", "", "", false, true},
        {"a&b/c#d", watch + "a%26b%2Fc%23d", "Odd id", "", "", thumb("a%26b%2Fc%23d"), "VIDEO", false, true},
    };
    EXPECT_EQ(views_of(outcome.page), expected);
    for (const auto& result : outcome.page.results) {
        EXPECT_EQ(result.kind, ProviderKind::youtube);
        EXPECT_EQ(result.media_type, MediaType::video);
    }
}

// A token from one page, sent back, selects the next; a page with no nextPageToken ends paging
// with has_more false and an empty token.
TEST_F(YouTubeApi, TokensLeadToFollowingPages) {
    service->add_page("cats", "", scripted(200, R"({"nextPageToken":"CAUQAA","items":[{"id":{"videoId":"p1"}}]})"));
    service->add_page("cats", "CAUQAA", scripted(200, R"({"items":[{"id":{"videoId":"p2"}}]})"));
    const SearchOutcome first = run_search(provider, request_for("cats"));
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.ids(), std::vector<std::string>{"p1"});
    const SearchOutcome second = run_search(provider, request_for("cats"), first.page.next_page_token);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.ids(), std::vector<std::string>{"p2"});
    EXPECT_FALSE(second.page.has_more);
    EXPECT_TRUE(second.page.next_page_token.empty());

    // A list that is not an array, or none at all: an empty page.
    service->add_page("dogs", "", scripted(200, R"({"items":{"id":{"videoId":"x"}},"nextPageToken":""})"));
    // An empty nextPageToken counts as no further page, just as an absent one does.
    const SearchOutcome empty = run_search(provider, request_for("dogs"));
    ASSERT_TRUE(empty.ok);
    EXPECT_TRUE(empty.page.results.empty());
    EXPECT_FALSE(empty.page.has_more);
}

// The message is chosen first by the reason of the first entry in errors, then by status. For
// every non-200 case the detail is "HTTP <status> from search.list", followed by ": message" only
// when the message is not empty.
TEST_F(YouTubeApi, ErrorsByReasonAndStatus) {
    const auto body = [](const std::string& reason, const std::string& message) {
        return R"({"error":{"code":403,"message":")" + message + R"(","errors":[{"reason":")" + reason + R"("}]}})";
    };
    const std::string quota = "YouTube API quota exceeded — try again later";
    const std::string invalid_key = "YouTube API key is invalid or restricted";
    const std::string check_key = "YouTube API request failed. Check API key or quota.";
    const std::string unavailable = "YouTube service temporarily unavailable";
    // Quota reasons win over status, so a 429 with quotaExceeded is not retryable while a bare 429
    // is. keyInvalid and forbidden give invalid_key even on 400. Reasons that are not objects, or
    // an error that is a plain string, fall back to status: 401 and 403 give check_key, 5xx are
    // retryable, 400 gives "Invalid search request", and other codes name the status. A 200 whose
    // body is not JSON or is a top-level array is a parse failure.
    expect_errors(
        provider, *service, request_for("cats"), "YouTube",
        {
            {403, body("quotaExceeded", "Quota used up"), quota, "HTTP 403 from search.list: Quota used up", false},
            {403, body("dailyLimitExceeded", ""), quota, "HTTP 403 from search.list", false},
            {429, body("quotaExceeded", "q"), quota, "HTTP 429 from search.list: q", false},
            {403, body("keyInvalid", "Bad key"), invalid_key, "HTTP 403 from search.list: Bad key", false},
            {400, body("forbidden", "No"), invalid_key, "HTTP 400 from search.list: No", false},
            {403, body("accessNotConfigured", "Off"), check_key, "HTTP 403 from search.list: Off", false},
            {401, R"({"error":{"message":"Login required"}})", check_key, "HTTP 401 from search.list: Login required",
             false},
            {403, R"({"error":{"errors":["quotaExceeded"]}})", check_key, "HTTP 403 from search.list", false},
            {403, R"({"error":"quotaExceeded"})", check_key, "HTTP 403 from search.list", false},
            {503, body("backendError", "Try later"), unavailable, "HTTP 503 from search.list: Try later", true},
            {500, "<html>oops</html>", unavailable, "HTTP 500 from search.list", true},
            {429, "", "Rate limited — try again later", "HTTP 429 from search.list", true},
            {400, body("badRequest", "Bad q"), "Invalid search request", "HTTP 400 from search.list: Bad q", false},
            {418, "{}", "YouTube API error (HTTP 418)", "HTTP 418 from search.list", false},
            {404, "", "YouTube API error (HTTP 404)", "HTTP 404 from search.list", false},
            {200, "not json", "Failed to parse YouTube response", "JSON parse error on response body", false},
            {200, R"([{"items":[]}])", "Failed to parse YouTube response", "JSON parse error on response body", false},
        });
}

// The service's own refusal of a wrong key, which echoes nothing secret.
TEST_F(YouTubeApi, AWrongKeyIsRefused) {
    // A provider holding another key is refused by the imitation itself; its 400 text becomes the
    // detail and maps to the invalid-key message.
    YouTubeApiSearchProvider wrong("AIza-other", addresses);
    const SearchOutcome outcome = run_search(wrong, request_for("cats"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.message, "YouTube API key is invalid or restricted");
    EXPECT_EQ(outcome.error.detail, "HTTP 400 from search.list: API key not valid. Please pass a valid API key.");
    EXPECT_FALSE(outcome.error.retryable);
}

TEST_F(YouTubeApi, KeysNeverReachErrorTexts) {
    // The body echoes the key both raw and percent-encoded, and each form must be replaced by ***
    // before it reaches the detail.
    service->answer_all(scripted(400, R"({"error":{"message":"key AIza-key/1 (AIza-key%2F1) rejected"}})"));
    const SearchOutcome outcome = run_search(provider, request_for("cats"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.detail, "HTTP 400 from search.list: key *** (***) rejected");
}

// No fixture: connecting to a port held closed fails at once, so the outcome comes from the
// transport layer rather than from any HTTP answer.
TEST(YouTubeApiTransport, NoResponse) {
    const RefusedTcpPort refused;
    const ServiceBase nowhere{TlsTestServer::host(), refused.port()};
    YouTubeApiSearchProvider provider(api_key, VideoServiceAddresses::at(nowhere));
    const SearchOutcome outcome = run_search(provider, request_for("cats"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.provider, "YouTube");
    // The message must name the exact host and port tried, while the detail carries the client
    // library's own error text; a failed connection is retryable.
    EXPECT_EQ(outcome.error.message, std::string("Network error — check your connection: could not connect to ") +
                                         TlsTestServer::host() + ":" + std::to_string(refused.port()));
    EXPECT_EQ(outcome.error.detail, "httplib error: " + client_error_text(ClientError::connection));
    EXPECT_TRUE(outcome.error.retryable);
}

}  // namespace
