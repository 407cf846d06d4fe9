#include "rivulo/playback/play_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace kelvane::plugin::rivulo;

QueueItem item(const std::string& title) {
    QueueItem i;
    i.title = title;
    i.uri = "https://example.invalid/" + title;
    return i;
}

std::string titles(const std::vector<QueueItem>& items) {
    std::string out;
    for (const QueueItem& i : items) out += i.title;
    return out;
}

std::string current(const PlayQueue& q) {
    return q.current() ? q.current()->title : "-";
}

// "current|upcoming|history", e.g. "B|CD|A".
std::string state(const PlayQueue& q) {
    return current(q) + "|" + titles(q.upcoming()) + "|" + titles(q.history());
}

PlayQueue queue_of(const std::string& names) {
    PlayQueue q;
    for (char c : names) q.append(item(std::string(1, c)));
    return q;
}

TEST(PlayQueue, AdvanceAndPreviousUnderEachRepeatMode) {
    struct Case {
        const char* name;
        RepeatMode mode;
        std::vector<std::string> after_each_advance;  // state after 1st, 2nd, ... advance
    };
    const Case cases[] = {
        {"off", RepeatMode::off, {"A|BC|", "B|C|A", "C||BA", "-||CBA", "-||CBA"}},
        {"all", RepeatMode::all, {"A|BC|", "B|C|A", "C||BA", "A|BC|", "B|C|A"}},
        {"one", RepeatMode::one, {"A|BC|", "A|BC|", "A|BC|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayQueue q = queue_of("ABC");
        q.set_repeat_mode(static_cast<int32_t>(c.mode));
        for (const std::string& want : c.after_each_advance) {
            const bool moved = q.advance();
            EXPECT_EQ(state(q), want);
            EXPECT_EQ(moved, q.has_current());
        }
    }

    PlayQueue empty;
    EXPECT_FALSE(empty.advance());
    EXPECT_FALSE(empty.has_current());
    EXPECT_FALSE(empty.previous());  // previous at the start

    PlayQueue q = queue_of("AB");
    q.advance();
    EXPECT_FALSE(q.previous());  // nothing played yet
    EXPECT_EQ(state(q), "A|B|");
    q.set_repeat_mode(2);
    q.advance();  // repeat one keeps A
    q.set_repeat_mode(0);
    q.advance();  // now B
    ASSERT_TRUE(q.previous());
    EXPECT_EQ(state(q), "A|B|");
    q.set_repeat_mode(2);
    q.advance();
    ASSERT_TRUE(q.advance());
    EXPECT_EQ(state(q), "A|B|");  // still A: repeat one
}

TEST(PlayQueue, RepeatModeSettingAndCycling) {
    PlayQueue q;
    for (int bad : {3, -1, 100}) {
        q.set_repeat_mode(bad);
        EXPECT_EQ(q.repeat_mode(), RepeatMode::off);
    }
    q.cycle_repeat_mode();
    EXPECT_EQ(q.repeat_mode(), RepeatMode::all);
    q.cycle_repeat_mode();
    EXPECT_EQ(q.repeat_mode(), RepeatMode::one);
    q.cycle_repeat_mode();
    EXPECT_EQ(q.repeat_mode(), RepeatMode::off);
}

TEST(PlayQueue, InsertClampsRemoveIgnoresOutsideAndIdsAreFresh) {
    PlayQueue q = queue_of("AB");
    q.insert(-5, item("F"));
    q.insert(100, item("E"));
    q.insert(1, item("M"));
    EXPECT_EQ(titles(q.upcoming()), "FMABE");
    std::vector<uint64_t> ids;
    for (const QueueItem& i : q.upcoming()) ids.push_back(i.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(q.next_id(), 6u);

    q.remove(-1);
    q.remove(5);
    EXPECT_EQ(titles(q.upcoming()), "FMABE");
    q.remove(4);
    q.remove(0);
    EXPECT_EQ(titles(q.upcoming()), "MAB");
}

TEST(PlayQueue, JumpMovesSkippedItemsToHistory) {
    PlayQueue q = queue_of("XABCD");
    q.advance();  // X current
    q.jump_to(2);
    EXPECT_EQ(state(q), "C|D|BAX");
    q.jump_to(1);  // outside upcoming: nothing
    q.jump_to(-1);
    EXPECT_EQ(state(q), "C|D|BAX");
    q.jump_to(0);
    EXPECT_EQ(state(q), "D||CBAX");

    PlayQueue fresh = queue_of("AB");
    fresh.jump_to(1);  // no current item yet
    EXPECT_EQ(state(fresh), "B||A");
}

// An item left before its end waits first in line, as it was, and the next
// advance or a repeat comes back to it instead of passing over it.
TEST(PlayQueue, ACurrentItemPutBackWaitsFirstWithItsId) {
    for (const RepeatMode mode : {RepeatMode::off, RepeatMode::all, RepeatMode::one}) {
        SCOPED_TRACE(static_cast<int32_t>(mode));
        PlayQueue q = queue_of("ABC");
        q.set_repeat_mode(static_cast<int32_t>(mode));
        q.advance();
        q.advance();  // B current, A played (under repeat one still A)
        const std::string played = mode == RepeatMode::one ? "" : "A";
        const std::string was = current(q);
        const uint64_t id = q.current()->id;
        ASSERT_TRUE(q.put_back_current());
        EXPECT_EQ(state(q), "-|" + was + (mode == RepeatMode::one ? "BC" : "C") + "|" + played);
        EXPECT_EQ(q.upcoming().front().id, id);
        EXPECT_FALSE(q.put_back_current()) << "nothing is current";
        ASSERT_TRUE(q.advance());
        EXPECT_EQ(current(q), was);
        EXPECT_EQ(titles(q.history()), played);
    }
}

TEST(PlayQueue, ShuffleOffRestoresTheSavedOrderWithoutLosingOrReviving) {
    // Shuffle then unshuffle with nothing changed: the original order.
    for (int run = 0; run < 20; ++run) {
        PlayQueue q = queue_of("ABCDEFGH");
        q.set_shuffle(true);
        EXPECT_EQ(titles(q.saved_order()), "ABCDEFGH");
        std::string shuffled = titles(q.upcoming());
        std::sort(shuffled.begin(), shuffled.end());
        EXPECT_EQ(shuffled, "ABCDEFGH");
        q.set_shuffle(false);
        EXPECT_FALSE(q.shuffle());
        EXPECT_EQ(titles(q.upcoming()), "ABCDEFGH");
        EXPECT_TRUE(q.saved_order().empty());
    }

    // While shuffled: one played, one removed, one appended, one inserted at
    // the front. Off: the played and removed stay gone, the new ones stay where
    // they were put, the rest come back in their old order.
    for (int run = 0; run < 20; ++run) {
        PlayQueue q = queue_of("ABCDE");
        q.set_shuffle(true);
        q.advance();
        const std::string played = current(q);
        const std::string removed = q.upcoming()[1].title;
        q.remove(1);
        q.append(item("Y"));
        q.insert(0, item("Z"));
        q.set_shuffle(false);

        std::string rest;
        for (char c : std::string("ABCDE")) {
            const std::string s(1, c);
            if (s != played && s != removed) rest += s;
        }
        EXPECT_EQ(titles(q.upcoming()), "Z" + rest + "Y");
        EXPECT_EQ(current(q), played);
    }

    // With fewer than two items nothing is shuffled or saved.
    PlayQueue one = queue_of("A");
    one.set_shuffle(true);
    EXPECT_TRUE(one.shuffle());
    EXPECT_TRUE(one.saved_order().empty());
    one.set_shuffle(false);
    EXPECT_EQ(titles(one.upcoming()), "A");
}

TEST(PlayQueue, MakeQueueItemCopiesFieldsAndReadsTheBadge) {
    SearchResult r;
    r.kind = ProviderKind::soundcloud;
    r.uri = "https://example.invalid/track";
    r.title = "T";
    r.subtitle = "S";
    r.artwork_url = "https://example.invalid/a.jpg";
    r.badge = "3:45";
    r.is_live = true;
    const QueueItem i = make_queue_item(r);
    EXPECT_EQ(i.kind, ProviderKind::soundcloud);
    EXPECT_EQ(i.uri, r.uri);
    EXPECT_EQ(i.title, "T");
    EXPECT_EQ(i.subtitle, "S");
    EXPECT_EQ(i.artwork_url, r.artwork_url);
    EXPECT_TRUE(i.is_live);
    EXPECT_EQ(i.duration_ms, 225000);
    EXPECT_EQ(i.id, 0u);
}

TEST(PlayQueue, BadgeDurations) {
    struct Case {
        const char* badge;
        int32_t ms;
    };
    const Case cases[] = {
        {"3:45", 225000},
        {"1:02:03", 3723000},
        {"62:03", 3723000},
        {"0:75", 75000},  // no upper bound per field
        {"1::2", 3602000},
        {"3:", 180000},
        {"45", 0},
        {"LIVE", 0},
        {"3:45 ", 0},
        {"1:2:3:4", 0},
        {":45", 0},
        {"", 0},
        {"-1:00", 0},
        {"596:31:23", 2147483000},  // just fits
        {"596:31:24", 2147483647},  // one second more saturates
        {"99999999999999999999:00", 2147483647},
        {"1:99999999999999999999999999", 2147483647},
        {"4294967:0:0", 2147483647},
    };
    for (const Case& c : cases) EXPECT_EQ(badge_duration_ms(c.badge), c.ms) << '"' << c.badge << '"';
}

}  // namespace
