// One GET to addresses from outside, against local servers over HTTPS and
// plain HTTP: the target sent as written (a "+" stays a "+"), redirects across
// servers and schemes, and bodies refused beyond their limit while they arrive.

#include <gtest/gtest.h>

#include <string>

#include "rivulo/web/https_get.h"
#include "rivulo/web/web_address.h"
#include "tests/support/tls_fixture.h"

namespace {

using namespace kelvane::plugin::rivulo;
using kelvane::test_support::scripted;
using kelvane::test_support::ScriptedResponse;
using kelvane::test_support::TlsTestServer;

// Each test gets a fresh HTTPS server and a fresh plain HTTP server, since gtest builds a new
// fixture per test.
class WebGet : public ::testing::Test {
protected:
    // A failed ASSERT here ends the test before its body runs if either server did not start.
    void SetUp() override {
        ASSERT_TRUE(tls.running());
        ASSERT_TRUE(plain.running());
    }
    static WebAddress at(const TlsTestServer& server, std::string target) {
        // Dereferences without a check; the server's origin plus a target beginning with "/" is
        // expected to parse.
        return *parse_web_address(server.origin() + target);
    }
    // A redirect answer carrying only Location; 302 unless another status is given.
    static ScriptedResponse moved(const std::string& location, int status = 302) {
        ScriptedResponse response = scripted(status, "moved");
        response.headers = {{"Location", location}};
        return response;
    }

    TlsTestServer tls;
    // The same fixture, asked for plain_http, serves without TLS so scheme changes can be
    // followed.
    TlsTestServer plain{TlsTestServer::Certificate::plain_http};
};

// The client library would send "q=lo%2Bfi" for "q=lo+fi", which a service
// reads as another text.
TEST_F(WebGet, TheTargetGoesOutAsWritten) {
    tls.route("/search/tracks", scripted(200, "{}"));
    const WebResponse response = https_get(ServiceBase{TlsTestServer::host(), tls.port()},
                                           "/search/tracks?q=lo+fi%20beats&limit=20", {}, nullptr);
    ASSERT_TRUE(response.has_response) << response.error_text;
    const auto requests = tls.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/search/tracks?q=lo+fi%20beats&limit=20");
    // The server reads "+" in the query as a space, which only happens because the target arrived
    // unchanged.
    EXPECT_EQ(requests[0].params.find("q")->second, "lo fi beats");
}

TEST_F(WebGet, PlainHttpWithAPort) {
    plain.route("/x.png", scripted(200, "pixels"));
    const WebResponse response = web_get(at(plain, "/x.png"), {{"Accept", "image/png"}}, nullptr);
    ASSERT_TRUE(response.has_response) << response.error_text;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "pixels");
    ASSERT_EQ(plain.request_count(), 1u);
    const auto request = plain.requests()[0];
    EXPECT_EQ(request.headers.find("Accept")->second, "image/png");
    // The port appears in Host because it is not the default for the scheme.
    EXPECT_EQ(request.headers.find("Host")->second, std::string("127.0.0.1:") + std::to_string(plain.port()));
}

TEST_F(WebGet, RedirectsAcrossServersAndSchemes) {
    // The chain is four hops: an absolute address switching to plain HTTP, then an absolute path,
    // then a name resolved against "/folder/", then an absolute address back to HTTPS.
    tls.route("/start", moved(plain.origin() + "/middle"));
    plain.route("/middle", moved("/folder/next", 301));
    plain.route("/folder/next", moved("final.png", 307));
    plain.route("/folder/final.png", moved(tls.origin() + "/image.png", 308));
    tls.route("/image.png", scripted(200, "image"));
    WebClientSettings settings;
    // Exactly enough redirects for the four hops.
    settings.max_redirects = 4;
    const WebResponse response = web_get(at(tls, "/start"), {}, nullptr, settings);
    ASSERT_TRUE(response.has_response) << response.error_text;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "image");
    // HTTPS served "/start" and "/image.png"; plain HTTP served the three middle hops.
    EXPECT_EQ(tls.request_count(), 2u);
    EXPECT_EQ(plain.request_count(), 3u);

    // One hop short: the last redirect is the answer.
    settings.max_redirects = 3;
    const WebResponse short_of = web_get(at(tls, "/start"), {}, nullptr, settings);
    ASSERT_TRUE(short_of.has_response);
    // With three redirects allowed, the fourth Location is not requested and its 308 is returned
    // as the answer.
    EXPECT_EQ(short_of.status, 308);
}

TEST_F(WebGet, RedirectsAreAnswersUnlessFollowed) {
    tls.route("/start", moved("/image.png", 303));
    // With default settings the 303 is returned, and a count of one shows its Location was never
    // requested.
    const WebResponse response = web_get(at(tls, "/start"), {}, nullptr);
    ASSERT_TRUE(response.has_response);
    EXPECT_EQ(response.status, 303);
    EXPECT_EQ(tls.request_count(), 1u);
}

TEST_F(WebGet, BodiesOverTheLimitAreRefused) {
    WebClientSettings settings;
    settings.max_body_bytes = 1000;
    struct Case {
        const char* name;
        size_t size;
        bool chunked;
        bool refused;
    };
    // The limit is inclusive, checked both for a length announced up front and for a chunked body
    // with no length.
    const Case cases[] = {
        {"announced, at the limit", 1000, false, false},
        {"announced, one byte over", 1001, false, true},
        {"chunked, at the limit", 1000, true, false},
        {"chunked, one byte over", 1001, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedResponse response = scripted(200, std::string(c.size, 'x'));
        response.chunked = c.chunked;
        // The chunked body goes out in 100-byte pieces, so the limit is crossed while the body is
        // still arriving.
        response.dribble_bytes = c.chunked ? 100 : 0;
        // Each case replaces the route's response for the same path.
        plain.route("/body", response);
        const WebResponse got = web_get(at(plain, "/body"), {}, nullptr, settings);
        // too_large and has_response are expected never to be set together.
        EXPECT_EQ(got.too_large, c.refused);
        EXPECT_EQ(got.has_response, !c.refused);
        if (!c.refused) {
            EXPECT_EQ(got.body.size(), c.size);
        }
    }
}

}  // namespace
