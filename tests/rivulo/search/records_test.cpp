// The small pure helpers of the search records: job key hashing, provider-kind
// cycling and names, UTF-8 cutting and the video service's addresses.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "plugin_support/utf8_cut.h"
#include "rivulo/model/job_key.h"
#include "rivulo/search/provider_kind_names.h"
#include "rivulo/search/video_service_addresses.h"

namespace {

using namespace kelvane::plugin::rivulo;

// Each row pins the hash of one key. The key is printed with any failure, so a mismatching row can
// be found.
TEST(JobKeyHash, FnvVectors) {
    struct Case {
        uint64_t session;
        uint64_t generation;
        uint64_t hash;
    };
    // 64-bit FNV-1a of each field's little-endian bytes; first ^ (second << 32).
    const Case cases[] = {
        {0, 0, 0x80ddc1f7281a39c5ull},
        {1, 2, 0xb435ff2e1d2aefa4ull},
        {2, 1, 0xfb9769e03df8ce07ull},
        {UINT64_MAX, 1, 0x91dff52ffca3883dull},
        {0x0123456789ABCDEFull, 42, 0x0062e5dc47761c55ull},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(job_key_hash(JobKey{c.session, c.generation}), c.hash) << c.session << "," << c.generation;
    }
}

// Both the hash and equality treat a key as an ordered pair. Swapping session and generation gives
// a different key, and so does changing only the generation.
TEST(JobKeyHash, KeysAreOrderedPairs) {
    EXPECT_NE(job_key_hash({1, 2}), job_key_hash({2, 1}));
    EXPECT_FALSE((JobKey{1, 2} == JobKey{2, 1}));
    EXPECT_TRUE((JobKey{1, 2} == JobKey{1, 2}));
    EXPECT_FALSE((JobKey{1, 2} == JobKey{1, 3}));
}

// Raw bytes are cast to ProviderKind, so values outside the enumerators are tested too. Kinds 0 to
// 2 step forward by one and 3 wraps to 0. Any other value, such as 4, 8 or 255, goes to 0 and is
// named Unknown.
TEST(ProviderKindHelpers, CycleAndNames) {
    struct Case {
        uint8_t kind;
        uint8_t next;
        const char* name;
    };
    const Case cases[] = {
        {0, 1, "YouTube"}, {1, 2, "Twitch"},  {2, 3, "SoundCloud"}, {3, 0, "Spotify"},
        {4, 0, "Unknown"}, {8, 0, "Unknown"}, {255, 0, "Unknown"},
    };
    for (const auto& c : cases) {
        const auto kind = static_cast<ProviderKind>(c.kind);
        EXPECT_EQ(static_cast<int>(next_provider_kind(kind)), c.next) << int{c.kind};
        EXPECT_STREQ(provider_kind_name(kind), c.name) << int{c.kind};
    }
}

// The limit is a byte budget, and the prefix is cut back to the end of the last whole character.
// With a followed by the two-byte é, a limit of 2 would end inside é, so only a is kept. A limit
// of 4 or 5 on two three-byte euro signs keeps one of them.
TEST(Utf8Prefix, NeverEndsInsideACharacter) {
    const std::string e_acute = "\xC3\xA9";
    const std::string euro = "\xE2\x82\xAC";
    const std::string clef = "\xF0\x9D\x84\x9E";
    struct Case {
        std::string text;
        size_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {"abc", 5, "abc"},
        {"abc", 3, "abc"},
        {"abc", 2, "ab"},
        {"abc", 0, ""},
        {"a" + e_acute, 2, "a"},
        {"a" + e_acute, 3, "a" + e_acute},
        {euro + euro, 4, euro},
        {euro + euro, 5, euro},
        {euro + euro, 6, euro + euro},
        {clef + "x", 3, ""},
        {clef + "x", 4, clef},
        // Not UTF-8: a run of stray continuation bytes longer than any
        // character is cut through where the budget ends.
        {"a\x80\x80\x80\x80\x80", 5, "a\x80\x80\x80\x80"},
    };
    // Both the text and the limit are printed with a failure, so the failing row can be
    // identified.
    for (const auto& c : cases)
        EXPECT_EQ(kelvane::utf8_prefix(c.text, c.limit), c.expected) << c.text << " / " << c.limit;
}

TEST(VideoServiceAddresses, PublicHostsAndALocalStandIn) {
    const VideoServiceAddresses public_hosts;
    // A default-constructed value uses the public hosts, with port 443 for the api.
    EXPECT_EQ(public_hosts.watch_address("dQw4w9WgXcQ"), "https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    EXPECT_EQ(public_hosts.thumbnail_address("dQw4w9WgXcQ"), "https://i.ytimg.com/vi/dQw4w9WgXcQ/mqdefault.jpg");
    EXPECT_EQ(public_hosts.api, (ServiceBase{"www.googleapis.com", 443}));

    // at() puts the given host and port both in the api base and in the two built addresses.
    const auto local = VideoServiceAddresses::at(ServiceBase{"127.0.0.1", 8443});
    EXPECT_EQ(local.api, (ServiceBase{"127.0.0.1", 8443}));
    EXPECT_EQ(local.watch_address("a_b-c"), "https://127.0.0.1:8443/watch?v=a_b-c");
    // An id can never add a query member or a path segment.
    EXPECT_EQ(local.watch_address("x&list=y"), "https://127.0.0.1:8443/watch?v=x%26list%3Dy");
    // In the path, / is escaped as %2F, so ../x stays a single segment.
    EXPECT_EQ(local.thumbnail_address("../x"), "https://127.0.0.1:8443/vi/..%2Fx/mqdefault.jpg");
}

}  // namespace
