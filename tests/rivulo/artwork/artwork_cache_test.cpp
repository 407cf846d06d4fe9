// The shared artwork cache: states, touches, least-recently-used eviction at
// 128 entries, and pixels that are moved in, never copied.

#include <gtest/gtest.h>

#include <string>

#include "rivulo/artwork/artwork_address.h"
#include "rivulo/artwork/artwork_cache.h"

namespace {

using namespace kelvane::plugin::rivulo;

ArtworkImage image_of(int width, int height, uint8_t value = 7) {
    ArtworkImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, value);
    return image;
}

// Each index gives a distinct key, so every stored entry takes its own slot and counts toward the
// size limit.
std::string url_of(int i) {
    return "https://img/" + std::to_string(i) + ".jpg";
}

// Fills the cache to its limit with loaded entries 1..count, oldest first.
void fill(ArtworkCache& cache, int from, int count) {
    // Keys run from url_of(from) to url_of(from + count - 1), each stored in turn, so the lowest
    // index is the least recently touched.
    for (int i = from; i < from + count; ++i) cache.store(url_of(i), image_of(1, 1));
}

TEST(ArtworkCache, StatesOfAnAddress) {
    ArtworkCache cache;
    const std::string url = url_of(1);
    // An address never seen reports absent, and find_image returns null for it.
    EXPECT_EQ(cache.state_of(url), ArtworkState::absent);
    EXPECT_EQ(cache.find_image(url), nullptr);
    cache.mark_pending(url);
    EXPECT_EQ(cache.state_of(url), ArtworkState::pending);
    // Only a loaded entry hands out an image; a pending one yields null.
    EXPECT_EQ(cache.find_image(url), nullptr);
    cache.store(url, image_of(2, 3, 9));
    EXPECT_EQ(cache.state_of(url), ArtworkState::loaded);
    const ArtworkImage* image = cache.find_image(url);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 3);
    EXPECT_EQ(image->pixels, std::vector<uint8_t>(24, 9));
    // Failed after loaded: the pixels stay but are out of reach.
    cache.mark_failed(url);
    EXPECT_EQ(cache.state_of(url), ArtworkState::failed);
    EXPECT_EQ(cache.find_image(url), nullptr);
    // A later store makes it loaded again with the new picture.
    cache.store(url, image_of(1, 1, 5));
    ASSERT_NE(cache.find_image(url), nullptr);
    EXPECT_EQ(cache.find_image(url)->pixels, std::vector<uint8_t>(4, 5));
    // Marking and storing the same address over and over reuses its single entry and never adds a
    // second.
    EXPECT_EQ(cache.size(), 1u);
}

TEST(ArtworkCache, PixelsAreMovedIn) {
    ArtworkCache cache;
    ArtworkImage image = image_of(100, 100);
    const uint8_t* buffer = image.pixels.data();
    cache.store("u", std::move(image));
    ASSERT_NE(cache.find_image("u"), nullptr);
    EXPECT_EQ(cache.find_image("u")->pixels.data(), buffer);
}

TEST(ArtworkCache, EvictsTheLeastRecentlyTouchedOfAnyState) {
    ArtworkCache cache;
    cache.mark_pending("pending");
    cache.mark_failed("failed");
    // Two marked entries plus 126 loaded ones fill the cache to exactly 128, with "pending" the
    // oldest and "failed" next.
    fill(cache, 1, 126);
    ASSERT_EQ(cache.size(), 128u);

    // The 129th address pushes out the oldest entry, "pending", whatever its state, so the size
    // stays at 128.
    cache.store("new 1", image_of(1, 1));
    EXPECT_EQ(cache.size(), 128u);
    EXPECT_EQ(cache.state_of("pending"), ArtworkState::absent);
    EXPECT_EQ(cache.state_of("failed"), ArtworkState::failed);

    // The next store pushes out "failed", now the oldest, leaving url_of(1) at the front of the
    // queue.
    cache.store("new 2", image_of(1, 1));
    EXPECT_EQ(cache.state_of("failed"), ArtworkState::absent);

    // A hit touches: entry 1 survives, entry 2 goes instead.
    ASSERT_NE(cache.find_image(url_of(1)), nullptr);
    // Because the hit on url_of(1) made it the newest, url_of(2) is now the oldest and is the one
    // this store evicts.
    cache.store("new 3", image_of(1, 1));
    EXPECT_EQ(cache.state_of(url_of(1)), ArtworkState::loaded);
    EXPECT_EQ(cache.state_of(url_of(2)), ArtworkState::absent);
    EXPECT_EQ(cache.size(), 128u);
}

TEST(ArtworkCache, LookupsOfPendingOrFailedEntriesTouchNothing) {
    ArtworkCache cache;
    cache.mark_pending("pending");
    cache.mark_failed("failed");
    fill(cache, 1, 126);
    // Lookups of entries that hold no image, and state_of calls, leave their age unchanged, so
    // repeating them still leaves both at the front.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cache.find_image("pending"), nullptr);
        EXPECT_EQ(cache.find_image("failed"), nullptr);
        EXPECT_EQ(cache.state_of("pending"), ArtworkState::pending);
    }
    // Two stores evict exactly the two marked entries, which shows none of the lookups above moved
    // them back.
    cache.store("new 1", image_of(1, 1));
    cache.store("new 2", image_of(1, 1));
    EXPECT_EQ(cache.state_of("pending"), ArtworkState::absent);
    EXPECT_EQ(cache.state_of("failed"), ArtworkState::absent);
    EXPECT_EQ(cache.state_of(url_of(1)), ArtworkState::loaded);
}

TEST(ArtworkCache, MarkingTouches) {
    ArtworkCache cache;
    fill(cache, 1, 128);
    // Marking a loaded entry pending moves it to the newest position and also replaces its loaded
    // state.
    cache.mark_pending(url_of(1));  // touched: now the newest
    cache.store("new", image_of(1, 1));
    EXPECT_EQ(cache.state_of(url_of(1)), ArtworkState::pending);
    EXPECT_EQ(cache.state_of(url_of(2)), ArtworkState::absent);
}

TEST(ArtworkAddress, ThumbnailRewrites) {
    struct Case {
        std::string url;
        std::string fetched;
    };
    const std::string host = "i.ytimg.com";
    const Case cases[] = {
        {"https://i.ytimg.com/vi_webp/abc/mqdefault.webp", "https://i.ytimg.com/vi/abc/mqdefault.jpg"},
        {"https://i.ytimg.com/vi/abc/mqdefault.jpg", "https://i.ytimg.com/vi/abc/mqdefault.jpg"},
        {"https://i.ytimg.com/vi_webp/abc/vi_webp/x.webp", "https://i.ytimg.com/vi/abc/vi_webp/x.jpg"},
        {"https://i.ytimg.com/vi/abc/x.webp?v=1", "https://i.ytimg.com/vi/abc/x.webp?v=1"},
        {"https://img.example/vi_webp/abc/mqdefault.webp", "https://img.example/vi_webp/abc/mqdefault.webp"},
        {"https://i1.sndcdn.com/artworks-1-large.jpg", "https://i1.sndcdn.com/artworks-1-large.jpg"},
    };
    // On the given host the first /vi_webp/ segment becomes /vi/ and a trailing .webp becomes
    // .jpg; any other host, an address without that segment, or an empty host leaves the address
    // as it is.
    for (const auto& c : cases) EXPECT_EQ(artwork_fetch_address(c.url, host), c.fetched) << c.url;
    EXPECT_EQ(artwork_fetch_address("https://x/vi_webp/a.webp", ""), "https://x/vi_webp/a.webp");
}

TEST(ArtworkAddress, LargerVariant) {
    EXPECT_EQ(larger_artwork_variant("https://i1.sndcdn.com/artworks-1-large.jpg"),
              "https://i1.sndcdn.com/artworks-1-t500x500.jpg");
    // Only the first -large is replaced with -t500x500, and an address without -large gives an
    // empty string.
    EXPECT_EQ(larger_artwork_variant("https://h/a-large/b-large.jpg"), "https://h/a-t500x500/b-large.jpg");
    EXPECT_EQ(larger_artwork_variant("https://h/a-small.jpg"), "");
}

}  // namespace
