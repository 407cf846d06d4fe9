// Percent-encoding, JSON member reads and service bases: the texts every web
// request is built from.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "rivulo/web/json_string_field.h"
#include "rivulo/web/service_base.h"
#include "rivulo/web/url_encode.h"

namespace {

using namespace kelvane::plugin::rivulo;

TEST(UrlEncode, QueryValues) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Only unreserved bytes pass. "+" becomes "%2B" so it is not read as a space, "%" itself
    // becomes "%25", and each UTF-8 byte is escaped on its own.
    const Case cases[] = {
        {"", ""},
        {"a b&c=d/\xC3\xA9", "a%20b%26c%3Dd%2F%C3%A9"},
        {"a b&c", "a%20b%26c"},
        {"a+b", "a%2Bb"},
        {"lo fi", "lo%20fi"},
        {"-._~", "-._~"},
        {"AZaz09", "AZaz09"},
        {"nextPageToken,items(id/videoId)", "nextPageToken%2Citems%28id%2FvideoId%29"},
        {std::string("\0x", 2), "%00x"},
        {"\xFF\x80", "%FF%80"},
        {"100%", "100%25"},
    };
    for (const auto& c : cases) EXPECT_EQ(url_encode(c.in), c.out) << c.in;
}

// Checks all 256 bytes against the unreserved set with upper-case hex; for example, byte 0x2F
// gives "%2F".
TEST(UrlEncode, EveryByteOnItsOwn) {
    const std::string hex = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                                b == '-' || b == '.' || b == '_' || b == '~';
        const std::string expected =
            unreserved ? std::string(1, c)
                       : std::string{'%', hex[static_cast<size_t>(b >> 4)], hex[static_cast<size_t>(b & 15)]};
        EXPECT_EQ(url_encode(std::string(1, c)), expected) << "byte " << b;
    }
}

// A value is returned only for a string member of an object. Any other type or shape gives an
// empty text, so an empty result cannot tell a missing member from an empty one.
TEST(JsonStringField, OnlyStringMembersOfObjects) {
    struct Case {
        const char* json;
        const char* key;
        std::string expected;
    };
    const Case cases[] = {
        {R"({"id":"abc"})", "id", "abc"},
        {R"({"id":""})", "id", ""},
        {R"({"id":"a\"b\u00e9"})", "id", "a\"b\xC3\xA9"},
        {R"({"other":"abc"})", "id", ""},
        {R"({"id":42})", "id", ""},
        {R"({"id":null})", "id", ""},
        {R"({"id":true})", "id", ""},
        {R"({"id":{"id":"x"}})", "id", ""},
        {R"({"id":["x"]})", "id", ""},
        {R"(["id","x"])", "id", ""},
        {R"("id")", "id", ""},
        {R"(12)", "id", ""},
        {R"(not json)", "id", ""},
        {R"({"":"empty key"})", "", "empty key"},
    };
    for (const auto& c : cases) {
        // With exceptions turned off, "not json" yields a discarded value instead of throwing, and
        // that value must also read as empty.
        const auto value = nlohmann::json::parse(c.json, nullptr, false);
        EXPECT_EQ(json_string_field(value, c.key), c.expected) << c.json;
    }
}

TEST(ServiceBase, OverridesAndOrigins) {
    struct Case {
        const char* text;
        bool valid;
        std::string host;
        int port;
        std::string origin;
    };
    // Only an https base with a host and an optional port from 1 to 65535 is accepted, with at
    // most a trailing "/". Paths, queries, user info and bracketed IPv6 hosts are refused. The
    // origin leaves out port 443 but keeps any other port.
    const Case cases[] = {
        {"https://127.0.0.1:8443", true, "127.0.0.1", 8443, "https://127.0.0.1:8443"},
        {"https://localhost:8443/", true, "localhost", 8443, "https://localhost:8443"},
        {"https://example.test", true, "example.test", 443, "https://example.test"},
        {"https://example.test:443", true, "example.test", 443, "https://example.test"},
        {"https://127.0.0.1:65535", true, "127.0.0.1", 65535, "https://127.0.0.1:65535"},
        {"http://127.0.0.1:8443", false, "", 0, ""},
        {"127.0.0.1:8443", false, "", 0, ""},
        {"https://", false, "", 0, ""},
        {"https://:8443", false, "", 0, ""},
        {"https://127.0.0.1:", false, "", 0, ""},
        {"https://127.0.0.1:0", false, "", 0, ""},
        {"https://127.0.0.1:65536", false, "", 0, ""},
        {"https://127.0.0.1:84a3", false, "", 0, ""},
        {"https://127.0.0.1:8443/api", false, "", 0, ""},
        {"https://user@127.0.0.1", false, "", 0, ""},
        {"https://[::1]:8443", false, "", 0, ""},
        {"https://127.0.0.1?x=1", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        const auto base = parse_service_base(c.text);
        ASSERT_EQ(base.has_value(), c.valid) << c.text;
        if (!c.valid) continue;
        EXPECT_EQ(base->host, c.host) << c.text;
        EXPECT_EQ(base->port, c.port) << c.text;
        EXPECT_EQ(https_origin(*base), c.origin) << c.text;
    }
}

}  // namespace
