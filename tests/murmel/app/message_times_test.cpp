#include "murmel/app/message_times.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvane::plugin::murmel {
namespace {

constexpr int64_t kHour = 3'600'000;
constexpr int64_t kNoon = 1'800'000'000'000;  // any wall-clock time in milliseconds

struct ClockCase {
    const char* what;
    std::vector<int64_t> readings;  // what the clock says as each message is written
    std::vector<int64_t> stamps;    // what the messages carry
};

TEST(MessageTimes, FollowTheClockAndStayInTheOrderWritten) {
    const ClockCase cases[] = {
        {"a clock that moves on is taken as it reads", {kNoon, kNoon + 7, kNoon + 9}, {kNoon, kNoon + 7, kNoon + 9}},
        {"messages of one millisecond count on from it",
         {kNoon, kNoon, kNoon, kNoon + 1},
         {kNoon, kNoon + 1, kNoon + 2, kNoon + 3}},
        {"a clock a little behind is counted on from the last stamp",
         {kNoon, kNoon - 400, kNoon - 1000},
         {kNoon, kNoon + 1, kNoon + 2}},
        {"a clock set back one hour is followed at once, and counted on from there",
         {kNoon, kNoon - kHour, kNoon - kHour, kNoon - kHour + 60'000},
         {kNoon, kNoon - kHour, kNoon - kHour + 1, kNoon - kHour + 60'000}},
        {"a clock set back a little over a second is followed", {kNoon, kNoon - 1001}, {kNoon, kNoon - 1001}},
        // Counting on from a burst runs ahead of the clock; the clock reading
        // behind those stamps afterwards is no step back of the clock.
        {"a burst that ran ahead of the clock keeps its order",
         {kNoon, kNoon, kNoon, kNoon, kNoon + 1},
         {kNoon, kNoon + 1, kNoon + 2, kNoon + 3, kNoon + 4}},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.what);
        MessageTimes times;
        ASSERT_EQ(c.readings.size(), c.stamps.size());
        for (size_t i = 0; i < c.readings.size(); ++i) EXPECT_EQ(times.next(c.readings[i]), c.stamps[i]) << i;
    }
}

TEST(MessageTimes, ALongBurstAheadOfTheClockIsNotTakenForTheClockSetBack) {
    MessageTimes times;
    int64_t last = 0;
    // Two seconds' worth of stamps within one millisecond of the clock, then
    // the clock moves on by one: the next stamp still comes after them all.
    for (int i = 0; i < 2500; ++i) last = times.next(kNoon);
    EXPECT_EQ(last, kNoon + 2499);
    EXPECT_EQ(times.next(kNoon + 1), kNoon + 2500);
}

}  // namespace
}  // namespace kelvane::plugin::murmel
