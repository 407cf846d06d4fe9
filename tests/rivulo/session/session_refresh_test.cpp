// The session's frame step: retries on the back-off schedule, refreshes at
// soft expiry, the player's step and the ends of playback.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "rivulo/session/retry_policy.h"
#include "tests/rivulo/session/session_fixture.h"
#include "tests/rivulo/support/media_server.h"

namespace kelvane::plugin::rivulo::testing {
namespace {

// Formats a delay with one decimal, as the session's log lines show it. For example, 4 becomes
// "4.0" and 60 becomes "60.0", so expected lines can match text such as "in 4.0s". The 32-byte
// buffer holds every delay these tests pass.
std::string seconds_text(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", s);
    return text;
}

// Builds a result with exactly one variant, made by local_variant from a test file at 120p and
// marked as the default, so selection has only index 0 to choose. The live flag is set on both the
// variant and the result so the two agree. The soft expiry is left as constructed, and the tests
// set it where they need it.
ResolveResult single_result(const std::string& file, bool live = false) {
    ResolveResult r;
    r.source_url = r.webpage_url = "https://video.example/watch?v=one";
    r.title = "One";
    r.variants = {local_variant(file, "120p", 120)};
    r.variants[0].is_live = live;
    r.is_live = live;
    r.default_variant = 0;
    return r;
}

// Checks is_retried for each error kind at retry counts 0 and 1, then checks backoff_delay_s with
// default and with custom settings.
TEST(RetryRule, KindsRetriedAndTheBackoffSchedule) {
    // One expected answer per kind: whether a first failure is retried, and whether a failure
    // after one retry is.
    struct Row {
        ErrorKind kind;
        bool first;  // retried with no retry so far
        bool later;  // retried after one
    };
    // Only authentication_required differs between the two columns: it gets one retry and no
    // second. Kinds with false in both columns are refused at both counts.
    const Row rows[] = {
        {ErrorKind::resolve_tool_missing, false, false},
        {ErrorKind::resolve_failed, true, true},
        {ErrorKind::unsupported_url, false, false},
        {ErrorKind::authentication_required, true, false},
        {ErrorKind::rate_limited, true, true},
        {ErrorKind::network, true, true},
        {ErrorKind::expired_stream, true, true},
        {ErrorKind::playback_open_failed, true, true},
        {ErrorKind::playback_decode_failed, false, false},
        {ErrorKind::cancelled, false, false},
        {ErrorKind::none, false, false},
    };
    // Each row is checked at both counts. The kind's name goes into the failure message so a
    // mismatch points to its row.
    for (const Row& r : rows) {
        EXPECT_EQ(is_retried(r.kind, 0), r.first) << error_kind_name(r.kind);
        EXPECT_EQ(is_retried(r.kind, 1), r.later) << error_kind_name(r.kind);
    }
    // With default settings the delay doubles from 4 s on each retry and holds at 60 s from the
    // fifth on, because doubling 32 would give 64, past the cap.
    const RetrySettings defaults;
    const double want[] = {4, 8, 16, 32, 60, 60};
    // Retry numbers start at 1, so the expected value is read at index n - 1.
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(backoff_delay_s(defaults, n), want[n - 1]) << n;
    // With base 3, multiplier 3 and cap 20, the results fit base times multiplier to the n-th
    // power, capped. For n = 1 that gives 3 × 3 = 9; for n = 2 it gives 3 × 9 = 27, which the cap
    // lowers to 20.
    RetrySettings odd;
    odd.backoff_base_s = 3.0;
    odd.backoff_multiplier = 3.0;
    odd.backoff_cap_s = 20.0;
    EXPECT_EQ(backoff_delay_s(odd, 1), 9.0);
    EXPECT_EQ(backoff_delay_s(odd, 2), 20.0);  // 27 reaches the cap
}

// An empty subclass that only files these tests under a name of their own while sharing the
// SessionTest setup.
class SessionRefreshTest : public SessionTest {};

// Walks a page that keeps failing with a network error through all five scheduled retries. Each
// round checks the count, delay, deadline and log line; the end checks that nothing follows and
// that a new open starts the count over.
TEST_F(SessionRefreshTest, NetworkFailuresRetryAfter4_8_16_32_60SecondsThenGiveUp) {
    session().open_url(kPage);
    // The first failure schedules retry 1 at once, before any frame step runs.
    session().on_resolve_error(resolve_error(ErrorKind::network, "Network error"));
    const double delays[] = {4, 8, 16, 32, 60};
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE("retry " + std::to_string(n));
        const double d = delays[n - 1];
        ASSERT_EQ(session().state(), PlaybackState::error);
        EXPECT_TRUE(session().retry_pending());
        EXPECT_EQ(session().retries().count(), n);
        EXPECT_EQ(session().retries().delay_s(), d);
        // The deadline is the fixture clock's now plus the delay in nanoseconds. For retry 1, a 4
        // s delay gives now + 4e9.
        EXPECT_EQ(session().retries().deadline_ns(), clock.now_ns + static_cast<int64_t>(d * 1e9));
        EXPECT_EQ(count_in_log("INFO Scheduling retry " + std::to_string(n) + "/5 in " + seconds_text(d) +
                               "s (error: network)"),
                  1u);

        const size_t starts = resolves.starts.size();
        // One millisecond short of the deadline, a step must not start a resolve.
        clock.advance(d - 0.001);
        session().update(1.0 / 60);
        EXPECT_EQ(resolves.starts.size(), starts) << "retried before its time";
        // The last millisecond lands exactly on the deadline, and the step there starts the retry,
        // so reaching the deadline is enough.
        clock.advance(0.001);
        const size_t mark = log_mark();
        session().update(1.0 / 60);
        ASSERT_EQ(resolves.starts.size(), starts + 1);
        // The retry goes out under the session's current generation and for the same page, so its
        // outcome will match when it arrives.
        EXPECT_EQ(resolves.starts.back().generation, session().generation());
        EXPECT_EQ(resolves.starts.back().request.url, kPage);
        // A retry runs as a refresh from the error state, and error is remembered as the state
        // before it.
        EXPECT_EQ(session().state(), PlaybackState::refreshing);
        EXPECT_EQ(session().state_before_refresh(), PlaybackState::error);
        EXPECT_FALSE(session().retry_pending());
        // The line says playback_active=no because nothing plays while the session sits in error.
        // The retry number and delay in the line match the round.
        EXPECT_EQ(count_in_log("INFO Refresh triggered (reason=resolve_retry, retry=" + std::to_string(n) +
                                   "/5, backoff=" + seconds_text(d) + "s, playback_active=no)",
                               mark),
                  1u);
        // Failing the retry again schedules the next round. After the fifth failure the loop ends
        // with nothing scheduled.
        session().on_resolve_error(resolve_error(ErrorKind::network, "Network error"));
    }
    EXPECT_EQ(session().state(), PlaybackState::error);
    EXPECT_EQ(session().retries().count(), 5);
    EXPECT_FALSE(session().retry_pending());
    // The exhaustion line appears exactly once across the whole test.
    EXPECT_EQ(count_in_log("INFO Retries exhausted (5/5), not scheduling another"), 1u);

    // Nothing further, however long it waits.
    const size_t starts = resolves.starts.size();
    // An hour later, ten one-second steps still start no resolve, because with retries exhausted
    // the step has nothing due.
    clock.advance(3600);
    for (int i = 0; i < 10; ++i) session().update(1.0);
    EXPECT_EQ(resolves.starts.size(), starts);

    // Opening again starts the count over.
    session().open_url(kPage);
    EXPECT_EQ(session().retries().count(), 0);
}

// authentication_required is retried once. The first failure schedules retry 1 after 4.0 s, and
// the failure of that retry ends in error with nothing pending, matching the false second column
// in the rule table.
TEST_F(SessionRefreshTest, AnAuthenticationFailureIsRetriedOnce) {
    session().open_url(kPage);
    session().on_resolve_error(resolve_error(ErrorKind::authentication_required, "Sign in required"));
    EXPECT_EQ(session().retries().count(), 1);
    EXPECT_EQ(count_in_log("INFO Scheduling retry 1/5 in 4.0s (error: authentication_required)"), 1u);
    clock.advance(4);
    session().update(0.016);
    ASSERT_EQ(session().state(), PlaybackState::refreshing);
    session().on_resolve_error(resolve_error(ErrorKind::authentication_required, "Sign in required"));
    EXPECT_EQ(session().state(), PlaybackState::error);
    EXPECT_FALSE(session().retry_pending());
    // The count in this line is the number of retries made so far, 1 of 5.
    EXPECT_EQ(count_in_log("INFO Error is not retryable or max retries reached (1/5)"), 1u);
    // The error shown keeps the message of the last failure.
    EXPECT_EQ(session().last_error().message, "Sign in required");
}

// A rate_limited failure, retried after 4 s and then resolved, plays normally and resets the count
// to 0 with nothing pending.
TEST_F(SessionRefreshTest, ASuccessfulRetryPlaysAndClearsTheCount) {
    session().open_url(kPage);
    session().on_resolve_error(resolve_error(ErrorKind::rate_limited, "Too many requests"));
    clock.advance(4);
    session().update(0.016);
    ASSERT_EQ(session().state(), PlaybackState::refreshing);
    session().on_resolved(two_variant_result());
    // finish_open completes the open, so the state can be checked as playing.
    finish_open();
    EXPECT_EQ(session().state(), PlaybackState::playing);
    EXPECT_EQ(session().retries().count(), 0);
    EXPECT_FALSE(session().retry_pending());
}

// The expiry check runs only once five seconds of play have built up, whatever the clock says. On
// a live stream a due check starts a background refresh while the old stream keeps playing.
TEST_F(SessionRefreshTest, ALiveStreamRefreshesAtSoftExpiryCheckedEveryFiveSecondsOfPlay) {
    ResolveResult live = single_result("pattern.mp4", true);
    // The soft expiry is set 30 s after the start, which is 30e9 ns.
    live.soft_expiry_at = clock.now_ns + static_cast<int64_t>(30e9);
    play(live);

    // Long past the expiry, but the check comes only after five seconds of play.
    clock.advance(60);
    // Four one-second steps make 4 s of play, so no check runs yet, although the clock is 30 s
    // past the expiry.
    for (int i = 0; i < 4; ++i) session().update(1.0);
    EXPECT_EQ(resolves.starts.size(), 1u) << "checked before five seconds of play";
    const size_t mark = log_mark();
    // The fifth second completes five seconds of play, and the check fires.
    session().update(1.0);
    // There are now two starts: the first resolve from play() and the refresh.
    ASSERT_EQ(resolves.starts.size(), 2u);
    EXPECT_EQ(session().state(), PlaybackState::refreshing);
    EXPECT_EQ(player().play_state(), PlayState::playing);  // the old stream plays on meanwhile
    // The three lines come in order: the expiry note, the trigger with reason=expiry and no retry,
    // then the refresh under generation 2, since the first open used generation 1.
    const std::vector<std::string> lines = session_log(mark);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "INFO Soft expiry reached, triggering refresh");
    EXPECT_EQ(lines[1], "INFO Refresh triggered (reason=expiry, retry=0/5, backoff=0.0s, playback_active=yes)");
    EXPECT_EQ(lines[2], "INFO Refreshing (gen 2): " + std::string(kLoggedPage));
}

// A paused live stream is still checked. A single 5 s step reaches the check, the refresh
// remembers paused as the state before it, and the new stream opens paused.
TEST_F(SessionRefreshTest, APausedLiveStreamRefreshesTooAndReopensPaused) {
    ResolveResult live = single_result("pattern.mp4", true);
    // The expiry is one nanosecond ahead, so the 1 s advance puts the clock past it.
    live.soft_expiry_at = clock.now_ns + 1;
    play(live);
    session().toggle_pause();
    clock.advance(1);
    session().update(5.0);
    ASSERT_EQ(session().state(), PlaybackState::refreshing);
    EXPECT_EQ(session().state_before_refresh(), PlaybackState::paused);
    session().on_resolved(live);
    finish_open();
    EXPECT_EQ(session().state(), PlaybackState::paused);
    EXPECT_EQ(player().play_state(), PlayState::paused);
}

// A result without a soft expiry is not refreshed by the check. A pending retry also holds the
// check back, even when the expiry has passed.
TEST_F(SessionRefreshTest, NoExpiryNoRefreshAndNoneWhileARetryIsPending) {
    ResolveResult never = single_result("pattern.mp4", true);  // soft_expiry_at 0
    play(never);
    // The clock moves 1e6 s ahead and four 5 s steps run, yet no resolve starts beyond the first
    // one.
    clock.advance(1e6);
    for (int i = 0; i < 4; ++i) session().update(5.0);
    EXPECT_EQ(resolves.starts.size(), 1u);

    // A failed refresh over playback leaves a retry pending: the expiry check waits for it.
    ResolveResult live = single_result("pattern.mp4", true);
    // This result's expiry is already in the past when it starts playing.
    live.soft_expiry_at = clock.now_ns - 1;
    // Reload over playback refreshes in the background; resolving it with the expired result swaps
    // in the new stream.
    session().reload();
    session().on_resolved(live);
    finish_open();
    ASSERT_EQ(session().state(), PlaybackState::playing);
    // A second background refresh fails with a network error, so playback stays and retry 1 is
    // scheduled.
    session().reload();
    session().on_resolve_error(resolve_error(ErrorKind::network, "Network error"));
    ASSERT_EQ(session().state(), PlaybackState::playing);
    ASSERT_EQ(session().retries().count(), 1);
    const size_t starts = resolves.starts.size();
    session().update(5.0);  // a check, with the address past its expiry
    // No resolve has started and the stream still plays, so the expiry check stands aside while
    // the retry waits.
    EXPECT_EQ(resolves.starts.size(), starts);
    EXPECT_EQ(session().state(), PlaybackState::playing);
}

// A recording cannot be resumed where it was (there is no seek), so expiry
// alone does not throw away the stream it plays.
TEST_F(SessionRefreshTest, ARecordingPlayingPastItsSoftExpiryIsNotRestarted) {
    // A recording (not live) with an expiry one nanosecond ahead is played past that expiry.
    ResolveResult vod = single_result("pattern.mp4", false);
    vod.soft_expiry_at = clock.now_ns + 1;
    play(vod);
    clock.advance(1);
    const size_t mark = log_mark();
    // Over six 5 s steps the note is logged exactly once and no resolve starts.
    for (int i = 0; i < 6; ++i) session().update(5.0);
    EXPECT_EQ(resolves.starts.size(), 1u);
    EXPECT_EQ(session().state(), PlaybackState::playing);
    EXPECT_EQ(count_in_log("INFO Soft expiry reached, not refreshing a recording that plays (it would restart)", mark),
              1u);
    // A manual reload still refreshes it.
    session().reload();
    // The manual reload goes to refreshing rather than resolving, because the recording is
    // playing.
    EXPECT_EQ(session().state(), PlaybackState::refreshing);
}

// update takes a long frame but hands the player at most 50 ms. A 0.2 s step moves the position to
// 0.05; a 0.01 s step is under the cap and passes whole, giving 0.06.
TEST_F(SessionRefreshTest, ThePlayerStepsAtMostFiftyMilliseconds) {
    // Without sound the player's clock is its own: the steps it was given.
    play(single_result("video_only.mp4"));
    session().update(0.2);
    EXPECT_DOUBLE_EQ(session().position(), 0.05);
    session().update(0.01);
    EXPECT_DOUBLE_EQ(session().position(), 0.06);
}

// Playing a short file to its end leaves the session stopped with the end flag set and logs the
// end once. The address and result are kept, so later controls still act on them.
TEST_F(SessionRefreshTest, TheEndOfTheMediaStopsTheSessionAndSaysSoOnce) {
    play(single_result("video_only.mp4"));
    EXPECT_FALSE(session().stopped_at_end());
    // Frames run until the state leaves playing, for up to 10 s.
    ASSERT_TRUE(run_until([&] { return session().state() != PlaybackState::playing; }, 10.0));
    EXPECT_EQ(session().state(), PlaybackState::stopped);
    EXPECT_TRUE(session().stopped_at_end());
    EXPECT_FALSE(session().retry_pending());
    // Five more frames after the end add no second end line.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(count_in_log("INFO Playback ended (end of stream)"), 1u);
    // The address and the result stay: a quality change plays again.
    session().set_quality_policy(QualityPolicy::p720);
    // The result has one variant, so the 720p policy selects index 0 again and nothing reopens.
    EXPECT_EQ(count_in_log("INFO Same variant selected (0), no reopen needed"), 1u);
    session().reload();
    // Reload from stopped resolves from scratch and clears the end flag.
    EXPECT_EQ(session().state(), PlaybackState::resolving);
    EXPECT_FALSE(session().stopped_at_end());
}

// Only the media's own end sets the flag; stop() leaves it false.
TEST_F(SessionRefreshTest, AStopByTheUserIsNoEndOfTheMedia) {
    play(single_result("video_only.mp4"));
    for (int i = 0; i < 5; ++i) frame();
    session().stop();
    EXPECT_EQ(session().state(), PlaybackState::stopped);
    EXPECT_FALSE(session().stopped_at_end());
}

// The old stream ends during a background refresh. The session stays refreshing, logs that once
// over thirty frames, and plays the refreshed stream once it resolves.
TEST_F(SessionRefreshTest, PlaybackThatEndsDuringARefreshIsLoggedOnce) {
    play(single_result("video_only.mp4"));
    session().reload();
    ASSERT_EQ(session().state(), PlaybackState::refreshing);
    // Waits up to 10 s for the player underneath to reach the end of its file.
    ASSERT_TRUE(run_until([&] { return player().play_state() == PlayState::stopped; }, 10.0));
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(session().state(), PlaybackState::refreshing);
    EXPECT_EQ(count_in_log("INFO Playback ended during refresh, waiting for resolve"), 1u);
    // The refresh brings the stream back.
    session().on_resolved(single_result("video_only.mp4"));
    finish_open();
    EXPECT_EQ(session().state(), PlaybackState::playing);
}

// A stream whose address stops answering mid-way broke off: the session says
// so instead of reporting the end of the media.
TEST_F(SessionRefreshTest, AStreamThatBreaksOffIsAnErrorNotAnEnd) {
    kelvane::tests::MediaServer server(RIVULO_TEST_MEDIA_DIR);
    ASSERT_TRUE(server.start());
    server.forbid_after("format_change.ts", std::filesystem::file_size(test_media("format_change.ts")) / 2);

    ResolveResult r = single_result("format_change.ts");
    // The variant's address carries a query token, and the log checks below must not find it.
    r.variants[0].url = server.url("format_change.ts") + "?token=SECRET";
    play(r);
    // Allows up to 20 s for the session to leave playing.
    ASSERT_TRUE(run_until([&] { return session().state() != PlaybackState::playing; }, 20.0));
    EXPECT_EQ(session().state(), PlaybackState::error);
    EXPECT_FALSE(session().stopped_at_end());
    // A break-off is reported as playback_decode_failed with a detail, and no end-of-stream line
    // is logged.
    EXPECT_EQ(session().last_error().kind, ErrorKind::playback_decode_failed);
    EXPECT_FALSE(session().last_error().detail.empty());
    EXPECT_EQ(count_in_log("INFO Playback ended (end of stream)"), 0u);
    // The opening line shows the server address without its query.
    EXPECT_EQ(count_in_log("INFO Opening variant: 120p (160x120) via " + server.url("format_change.ts")), 1u);
    // Every line of the log is searched for the token, not only the session's lines.
    for (const std::string& l : rivulo_log()) EXPECT_EQ(l.find("SECRET"), std::string::npos) << l;
}

}  // namespace
}  // namespace kelvane::plugin::rivulo::testing
