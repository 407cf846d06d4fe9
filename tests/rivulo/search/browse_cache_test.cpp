// The shared browse cache on a clock the test moves: keys, staleness at the
// edge of the maximum age, and entries that are replaced, never removed.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "rivulo/search/browse_cache.h"
#include "tests/rivulo/support/scripted_browse_provider.h"

namespace {

using namespace kelvane::plugin::rivulo;
using namespace std::chrono_literals;
using rivulo_testkit::browse_items;

// Stands in for the steady clock, starting 1000 hours past its epoch; tests move `now` by hand,
// and the cache reads it through `reader()` on every call.
struct FakeClock {
    std::chrono::steady_clock::time_point now{std::chrono::steady_clock::time_point{} + 1000h};
    // The returned function captures `this`, so the FakeClock must outlive any cache built from
    // it, as each test's local order ensures.
    MonotonicNow reader() {
        return [this] { return now; };
    }
};

// The key is the kind's number, a colon, then the id as given. An empty id still keeps the colon,
// and the same id under two kinds gives two keys.
TEST(BrowseCacheKey, KindAndId) {
    EXPECT_EQ(browse_cache_key(ProviderKind::spotify, "spotify:collection:liked"), "3:spotify:collection:liked");
    EXPECT_EQ(browse_cache_key(ProviderKind::youtube, ""), "0:");
    EXPECT_EQ(browse_cache_key(ProviderKind::soundcloud, "7"), "2:7");
    EXPECT_NE(browse_cache_key(ProviderKind::spotify, "1"), browse_cache_key(ProviderKind::twitch, "1"));
}

TEST(BrowseCache, StalenessAtTheEdgeOfTheMaximumAge) {
    FakeClock clock;
    BrowseCache cache(clock.reader());
    // A missing entry counts as stale, so a caller can pass a failed lookup straight in.
    EXPECT_TRUE(cache.is_stale(nullptr, 300.0));
    cache.store_root(ProviderKind::spotify, browse_items(ProviderKind::spotify, "p", 1));
    const BrowseCacheEntry* entry = cache.find_root(ProviderKind::spotify);
    ASSERT_NE(entry, nullptr);
    // Taken right after the store with the clock unmoved, so it equals the entry's stored time.
    const auto stored = clock.now;
    struct Case {
        std::chrono::nanoseconds age;
        bool stale;
    };
    // clang-format off
    const Case cases[] = {
        {0ns, false},
        {299500ms, false},
        {300s, false},  // exactly the maximum: still fresh
        {300s + 1ns, true},
        {300001ms, true},
        {301s, true},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The ages step over the 300 s limit: 300 s exactly is fresh and 300 s plus 1 ns is stale,
        // so only an age strictly above the maximum is stale.
        clock.now = stored + c.age;
        EXPECT_EQ(cache.is_stale(entry, 300.0), c.stale) << c.age.count() << " ns";
    }
}

// Entries are keyed by kind and, for children, by parent id, so root and children lookups never
// see each other.
TEST(BrowseCache, StoresReplaceAndKeepEntriesApart) {
    FakeClock clock;
    BrowseCache cache(clock.reader());
    EXPECT_EQ(cache.find_root(ProviderKind::spotify), nullptr);
    EXPECT_EQ(cache.find_children(ProviderKind::spotify, "liked"), nullptr);

    cache.store_children(ProviderKind::spotify, "liked", "Liked Songs", browse_items(ProviderKind::spotify, "t", 2));
    const BrowseCacheEntry* children = cache.find_children(ProviderKind::spotify, "liked");
    ASSERT_NE(children, nullptr);
    EXPECT_EQ(children->title, "Liked Songs");
    EXPECT_EQ(cache.find_children(ProviderKind::youtube, "liked"), nullptr);
    // Storing children does not create a root entry for the same kind.
    EXPECT_EQ(cache.find_root(ProviderKind::spotify), nullptr);

    // Moving the clock 10 s between stores lets the check below tell the two stored times apart.
    clock.now += 10s;
    cache.store_root(ProviderKind::spotify, browse_items(ProviderKind::spotify, "p", 3));
    const BrowseCacheEntry* root = cache.find_root(ProviderKind::spotify);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->items.size(), 3u);
    // A root store takes no title, so the root entry's title stays empty.
    EXPECT_TRUE(root->title.empty());
    // The children entry is untouched, stored time included.
    EXPECT_EQ(cache.find_children(ProviderKind::spotify, "liked"), children);
    EXPECT_EQ(children->items.size(), 2u);
    // The children entry was stored 10 s before the root, and the root store did not touch it.
    EXPECT_EQ(children->stored_at + 10s, root->stored_at);

    // A later store replaces the contents of the same entry.
    clock.now += 400s;
    // 410 s have passed since the children were stored, beyond the 300 s limit.
    EXPECT_TRUE(cache.is_stale(children, 300.0));
    cache.store_children(ProviderKind::spotify, "liked", "Liked", browse_items(ProviderKind::spotify, "u", 1));
    // The pointer is unchanged, so a repeated store rewrites the existing entry in place rather
    // than adding a new one.
    EXPECT_EQ(cache.find_children(ProviderKind::spotify, "liked"), children);
    EXPECT_EQ(children->title, "Liked");
    ASSERT_EQ(children->items.size(), 1u);
    EXPECT_EQ(children->items[0].id, "u:1");
    // The replacing store also resets the stored time to now, so the entry is fresh again.
    EXPECT_FALSE(cache.is_stale(children, 300.0));
}

// An empty listing is a real answer, so it is stored and fresh, and a later open can skip the
// request.
TEST(BrowseCache, AnEmptyListingIsCached) {
    // Built without a clock reader; only presence and freshness right after the store are checked.
    BrowseCache cache;
    cache.store_root(ProviderKind::spotify, {});
    const BrowseCacheEntry* root = cache.find_root(ProviderKind::spotify);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->items.empty());
    EXPECT_FALSE(cache.is_stale(root, 300.0));
    cache.store_children(ProviderKind::spotify, "empty", "Nothing", {});
    ASSERT_NE(cache.find_children(ProviderKind::spotify, "empty"), nullptr);
}

}  // namespace
