// Addresses that arrive from outside: splitting them for one GET, following a
// redirect's Location, and escaping a request target that is sent as written.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "rivulo/web/url_encode.h"
#include "rivulo/web/web_address.h"

namespace {

using namespace kelvane::plugin::rivulo;

// Wraps an expected address in an optional so it compares directly with what the parser returns,
// including std::nullopt for a refusal.
std::optional<WebAddress> https_at(std::string host, int port, std::string target) {
    return WebAddress{WebScheme::https, ServiceBase{std::move(host), port}, std::move(target)};
}

std::optional<WebAddress> http_at(std::string host, int port, std::string target) {
    return WebAddress{WebScheme::http, ServiceBase{std::move(host), port}, std::move(target)};
}

TEST(ParseWebAddress, SchemesHostsPortsAndTargets) {
    struct Case {
        std::string url;
        std::optional<WebAddress> expected;
    };
    // Accepted forms show the default port taken from the scheme (443 or 80), an empty path
    // becoming "/", a query kept but a fragment dropped, an empty port falling back to the
    // default, IPv6 brackets removed, and a space kept as written. The refused forms are other or
    // upper-case schemes, a missing scheme or host, a port of 0, over 65535 or with a non-digit,
    // two colons, user info, and a bracket left open or followed by text.
    const Case cases[] = {
        {"https://h/x", https_at("h", 443, "/x")},
        {"https://h:8443/x", https_at("h", 8443, "/x")},
        {"http://h/x.png?s=1", http_at("h", 80, "/x.png?s=1")},
        {"http://h:8080", http_at("h", 8080, "/")},
        {"https://h", https_at("h", 443, "/")},
        {"https://h?x=1", https_at("h", 443, "/?x=1")},
        {"https://h/a#frag", https_at("h", 443, "/a")},
        {"https://h:/a", https_at("h", 443, "/a")},
        {"https://[::1]:8443/a", https_at("::1", 8443, "/a")},
        {"https://[::1]/a", https_at("::1", 443, "/a")},
        {"https://h/a b", https_at("h", 443, "/a b")},
        {"ftp://h/x", std::nullopt},
        {"HTTPS://h/x", std::nullopt},
        {"h/x", std::nullopt},
        {"https:///x", std::nullopt},
        {"https://:443/x", std::nullopt},
        {"https://h:0/x", std::nullopt},
        {"https://h:65536/x", std::nullopt},
        {"https://h:44a/x", std::nullopt},
        {"https://h:1:2/x", std::nullopt},
        {"https://user@h/x", std::nullopt},
        {"https://[::1/x", std::nullopt},
        {"https://[::1]x/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_web_address(c.url), c.expected) << c.url;
}

TEST(ResolveLocation, EveryFormOfRedirect) {
    // The base for relative forms: its directory is "/covers/big/" and its port is not the
    // default.
    const WebAddress from{WebScheme::https, ServiceBase{"a", 8443}, "/covers/big/x.png?v=2"};
    struct Case {
        std::string location;
        std::optional<WebAddress> expected;
    };
    // A scheme-relative form takes the base's scheme, an absolute path keeps the host and port,
    // and a plain name replaces the last segment. For example, "../y.png" goes from "/covers/big/"
    // up to "/covers/" and gives "/covers/y.png", dropping "#top". Likewise "/a/./b/../c/.."
    // reduces to "/a/" while the dots in its query stay. Climbing above the root stops at "/", and
    // a query alone keeps the base path.
    const Case cases[] = {
        {"http://b:8080/y.png", http_at("b", 8080, "/y.png")},
        {"https://b/y.png", https_at("b", 443, "/y.png")},
        {"//b:9/y.png", https_at("b", 9, "/y.png")},
        {"/y.png?z", https_at("a", 8443, "/y.png?z")},
        {"y.png", https_at("a", 8443, "/covers/big/y.png")},
        {"../y.png#top", https_at("a", 8443, "/covers/y.png")},
        {"./y.png", https_at("a", 8443, "/covers/big/y.png")},
        {"../../../../y.png", https_at("a", 8443, "/y.png")},
        {"/a/./b/../c/..?x=../y", https_at("a", 8443, "/a/?x=../y")},
        {"sub/./y.png", https_at("a", 8443, "/covers/big/sub/y.png")},
        {"?v=3", https_at("a", 8443, "/covers/big/x.png?v=3")},
        {"", std::nullopt},
        {"ftp://b/y", std::nullopt},
        {"https://", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_location(from, c.location), c.expected) << c.location;
}

TEST(EncodeRequestTarget, OnlyBytesThatCannotStandInARequestLine) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Printable ASCII passes, including "%" escapes and reserved punctuation. Space, control
    // bytes, DEL and every byte above 0x7F become upper-case escapes. Escaping CR and LF means the
    // text cannot end the request line and begin a header line.
    const Case cases[] = {
        {"/search/tracks?q=lo+fi%20beats&client_id=a-b", "/search/tracks?q=lo+fi%20beats&client_id=a-b"},
        {"/a b", "/a%20b"},
        {"/x\r\nHost: evil", "/x%0D%0AHost:%20evil"},
        {"/caf\xC3\xA9", "/caf%C3%A9"},
        {std::string("/\0\x7F\x21\x7E", 5), "/%00%7F!~"},
        {"/!\"#$&'()*+,;=@[]", "/!\"#$&'()*+,;=@[]"},
    };
    for (const auto& c : cases) EXPECT_EQ(encode_request_target(c.in), c.out) << c.in;
}

}  // namespace
