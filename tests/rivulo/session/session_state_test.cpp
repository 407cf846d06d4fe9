// The session's controls in every state it can rest in, and what finished
// resolves do to it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/rivulo/session/session_fixture.h"

namespace kelvane::plugin::rivulo::testing {
namespace {

// The states a session rests in between calls (ready lasts only within a
// call), and how a test gets there.
enum class Start { idle, resolving, opening, playing, paused, refreshing, stopped, error };

// Names each Start with the text playback_state_name gives for the matching PlaybackState, so the
// test can compare the state reached with the one asked for. The final return covers only values
// outside the enumerators.
const char* start_name(Start s) {
    switch (s) {
        case Start::idle:
            return "idle";
        case Start::resolving:
            return "resolving";
        case Start::opening:
            return "opening";
        case Start::playing:
            return "playing";
        case Start::paused:
            return "paused";
        case Start::refreshing:
            return "refreshing";
        case Start::stopped:
            return "stopped";
        case Start::error:
            return "error";
    }
    return "?";
}

// The controls that each resting state is tried with. open_empty is open_url with an empty
// address.
enum class Op { open_url, open_empty, stop, reload, toggle_pause, cycle_quality, set_volume };

// Names an Op for the trace line of each table row.
const char* op_name(Op op) {
    switch (op) {
        case Op::open_url:
            return "open_url";
        case Op::open_empty:
            return "open_url(\"\")";
        case Op::stop:
            return "stop";
        case Op::reload:
            return "reload";
        case Op::toggle_pause:
            return "toggle_pause";
        case Op::cycle_quality:
            return "cycle_quality";
        case Op::set_volume:
            return "set_volume";
    }
    return "?";
}

// What the player does afterwards; none when the session has no player.
enum class Player { none, stopped, playing, paused };

// One row of the table: the state to start from, the control to apply, and what must hold after
// it.
struct SessionCase {
    Start from;
    Op op;
    // The session state expected after the control, with any open the control began already
    // finished.
    PlaybackState to;
    // The state of the session's player afterwards, or none when the session holds no player.
    Player player;
    int starts;        // resolves started by the operation
    int cancels;       // resolves cancelled by it
    // The variant selected afterwards, or -1 when none is selected, as in the rows without a
    // result in hand.
    int32_t variant;   // selected afterwards
    const char* line;  // a line the operation logs (after "[session 1] "); null: none checked
};

// Short names for the expected states, so each table row fits on one line.
constexpr PlaybackState kIdle = PlaybackState::idle, kResolving = PlaybackState::resolving,
                        kOpening = PlaybackState::opening, kPlaying = PlaybackState::playing,
                        kPaused = PlaybackState::paused, kRefreshing = PlaybackState::refreshing,
                        kStopped = PlaybackState::stopped, kError = PlaybackState::error;

// Returns the whole table: eight starting states times seven controls, 56 rows, grouped by
// control. The static local is built once, on first use.
const std::vector<SessionCase>& cases() {
    using enum Start;
    using enum Op;
    // In these rows a resolve is cancelled only where one was running, from resolving and
    // refreshing. Sessions in idle, resolving or error have no player. A quality change opens
    // variant 1 from opening, playing, paused and stopped, but is deferred during a refresh.
    static const std::vector<SessionCase> all = {
        // open_url: whatever ran is cancelled and stopped, and the new address resolves.
        {idle, open_url, kResolving, Player::none, 1, 0, -1, "INFO URL set: https://b.example/x"},
        {resolving, open_url, kResolving, Player::none, 1, 1, -1, "INFO URL set: https://b.example/x"},
        {opening, open_url, kResolving, Player::stopped, 1, 0, -1, nullptr},
        {playing, open_url, kResolving, Player::stopped, 1, 0, -1, nullptr},
        {paused, open_url, kResolving, Player::stopped, 1, 0, -1, nullptr},
        {refreshing, open_url, kResolving, Player::stopped, 1, 1, -1, nullptr},
        {stopped, open_url, kResolving, Player::stopped, 1, 0, -1, nullptr},
        {error, open_url, kResolving, Player::none, 1, 0, -1, nullptr},
        // An empty address stops everything and leaves the session idle without a resolve.
        {idle, open_empty, kIdle, Player::none, 0, 0, -1, "INFO URL set: "},
        {resolving, open_empty, kIdle, Player::none, 0, 1, -1, nullptr},
        {opening, open_empty, kIdle, Player::stopped, 0, 0, -1, nullptr},
        {playing, open_empty, kIdle, Player::stopped, 0, 0, -1, nullptr},
        {paused, open_empty, kIdle, Player::stopped, 0, 0, -1, nullptr},
        {refreshing, open_empty, kIdle, Player::stopped, 0, 1, -1, nullptr},
        {stopped, open_empty, kIdle, Player::stopped, 0, 0, -1, nullptr},
        {error, open_empty, kIdle, Player::none, 0, 0, -1, nullptr},
        // stop: the address and the result stay; idle and stopped say nothing.
        {idle, stop, kIdle, Player::none, 0, 0, -1, nullptr},
        {resolving, stop, kStopped, Player::none, 0, 1, -1, "INFO Stopped"},
        // A stream still opening is given up at once: nothing of it plays afterwards.
        {opening, stop, kStopped, Player::stopped, 0, 0, 0, "INFO Stopped"},
        {playing, stop, kStopped, Player::stopped, 0, 0, 0, "INFO Stopped"},
        {paused, stop, kStopped, Player::stopped, 0, 0, 0, "INFO Stopped"},
        {refreshing, stop, kStopped, Player::stopped, 0, 1, 0, "INFO Stopped"},
        {stopped, stop, kStopped, Player::stopped, 0, 0, 0, nullptr},
        {error, stop, kStopped, Player::none, 0, 0, -1, "INFO Stopped"},
        // reload: in the background over playback, from scratch otherwise.
        {idle, reload, kIdle, Player::none, 0, 0, -1, nullptr},
        {resolving, reload, kResolving, Player::none, 1, 1, -1, "INFO Reload requested (destructive)"},
        {opening, reload, kResolving, Player::stopped, 1, 0, -1, "INFO Reload requested (destructive)"},
        {playing, reload, kRefreshing, Player::playing, 1, 0, 0, "INFO Reload requested (background refresh)"},
        {paused, reload, kRefreshing, Player::paused, 1, 0, 0, "INFO Reload requested (background refresh)"},
        {refreshing, reload, kResolving, Player::stopped, 1, 1, -1, "INFO Reload requested (destructive)"},
        {stopped, reload, kResolving, Player::stopped, 1, 0, -1, "INFO Reload requested (destructive)"},
        {error, reload, kResolving, Player::none, 1, 0, -1, "INFO Reload requested (destructive)"},
        // toggle_pause: only over a player; under a refresh the state stays refreshing.
        {idle, toggle_pause, kIdle, Player::none, 0, 0, -1, nullptr},
        {resolving, toggle_pause, kResolving, Player::none, 0, 0, -1, nullptr},
        {opening, toggle_pause, kOpening, Player::stopped, 0, 0, 0, nullptr},
        {playing, toggle_pause, kPaused, Player::paused, 0, 0, 0, nullptr},
        {paused, toggle_pause, kPlaying, Player::playing, 0, 0, 0, nullptr},
        {refreshing, toggle_pause, kRefreshing, Player::paused, 0, 0, 0, nullptr},
        {stopped, toggle_pause, kStopped, Player::stopped, 0, 0, 0, nullptr},
        {error, toggle_pause, kError, Player::none, 0, 0, -1, nullptr},
        // cycle_quality (auto -> 1080p): a stream in hand switches to the 1000p variant.
        {idle, cycle_quality, kIdle, Player::none, 0, 0, -1, "INFO Quality policy changed: auto -> 1080p"},
        {resolving, cycle_quality, kResolving, Player::none, 0, 0, -1, "INFO Quality policy changed: auto -> 1080p"},
        // The stream still opening gives way to the one the new policy selects.
        {opening, cycle_quality, kPlaying, Player::playing, 0, 0, 1, "INFO Playback started: \"Pattern\" [1000p]"},
        {playing, cycle_quality, kPlaying, Player::playing, 0, 0, 1, "INFO Playback started: \"Pattern\" [1000p]"},
        {paused, cycle_quality, kPaused, Player::paused, 0, 0, 1,
         "INFO Playback started (paused): \"Pattern\" [1000p]"},
        {refreshing, cycle_quality, kRefreshing, Player::playing, 0, 0, 0,
         "INFO Policy changed during refresh, will apply when refresh completes"},
        {stopped, cycle_quality, kPlaying, Player::playing, 0, 0, 1, "INFO Playback started: \"Pattern\" [1000p]"},
        {error, cycle_quality, kError, Player::none, 0, 0, -1, "INFO Quality policy changed: auto -> 1080p"},
        // set_volume: stored in every state, passed to a player, no state change.
        {idle, set_volume, kIdle, Player::none, 0, 0, -1, nullptr},
        {resolving, set_volume, kResolving, Player::none, 0, 0, -1, nullptr},
        {opening, set_volume, kOpening, Player::stopped, 0, 0, 0, nullptr},
        {playing, set_volume, kPlaying, Player::playing, 0, 0, 0, nullptr},
        {paused, set_volume, kPaused, Player::paused, 0, 0, 0, nullptr},
        {refreshing, set_volume, kRefreshing, Player::playing, 0, 0, 0, nullptr},
        {stopped, set_volume, kStopped, Player::stopped, 0, 0, 0, nullptr},
        {error, set_volume, kError, Player::none, 0, 0, -1, nullptr},
    };
    return all;
}

// Fixture that drives a fresh session into a given resting state and then applies one control to
// it.
class SessionStateTest : public SessionTest {
protected:
    // Each path reaches its state through the session's own controls, with resolve outcomes fed in
    // by hand, starting from a fresh session.
    void reach(Start s) {
        switch (s) {
            case Start::idle:
                break;
            case Start::resolving:
                session().open_url(kPage);
                break;
            case Start::opening:
                // The open's outcome is taken in only by a frame step.
                session().open_url(kPage);
                session().on_resolved(two_variant_result());
                break;
            case Start::playing:
                play();
                break;
            case Start::paused:
                play();
                session().toggle_pause();
                break;
            case Start::refreshing:
                // Reload over playback begins a background refresh, which is the refreshing state
                // the table starts from.
                play();
                session().reload();
                break;
            case Start::stopped:
                play();
                // This is a user stop, not the end of the media, so the end flag stays false.
                session().stop();
                break;
            case Start::error:
                // unsupported_url is not retried (see the rule table), so the error state has no
                // retry pending that a later frame could act on.
                session().open_url(kPage);
                session().on_resolve_error(resolve_error(ErrorKind::unsupported_url, "Unsupported URL"));
                break;
        }
    }
    // Applies each control with fixed arguments. The new address differs from the page reached
    // before, which the table's "URL set" lines rely on, and the volume is 0.25.
    void apply(Op op) {
        switch (op) {
            case Op::open_url:
                session().open_url("https://b.example/x");
                break;
            case Op::open_empty:
                session().open_url("");
                break;
            case Op::stop:
                session().stop();
                break;
            case Op::reload:
                session().reload();
                break;
            case Op::toggle_pause:
                session().toggle_pause();
                break;
            case Op::cycle_quality:
                session().cycle_quality();
                break;
            case Op::set_volume:
                session().set_volume(0.25f);
                break;
        }
    }
};

// Maps the session's player to the table's Player: none when the session holds no player,
// otherwise its play state. The last return is only for values outside PlayState's enumerators.
Player player_of(const PlaybackSession& s) {
    if (s.player() == nullptr) return Player::none;
    switch (s.player()->play_state()) {
        case PlayState::stopped:
            return Player::stopped;
        case PlayState::playing:
            return Player::playing;
        case PlayState::paused:
            return Player::paused;
    }
    return Player::none;
}

// Runs each table row on its own session. It reaches the start, records counters, generation and a
// log mark, applies the control, checks state, player, resolves started and cancelled, selection,
// generation and log, and then resets.
TEST_F(SessionStateTest, EveryControlInEveryRestingState) {
    for (const SessionCase& c : cases()) {
        SCOPED_TRACE(std::string(op_name(c.op)) + " from " + start_name(c.from));
        reach(c.from);
        // Stops the row if reach() landed in a different state, since its expectations would then
        // not apply.
        ASSERT_EQ(playback_state_name(session().state()), std::string(start_name(c.from)));
        const size_t starts = resolves.starts.size();
        const size_t cancels = resolves.cancels.size();
        const uint64_t generation = session().generation();
        const size_t mark = log_mark();

        apply(c.op);
        // What an operation opens plays once a frame has taken it in.
        if (session().state() == PlaybackState::opening && c.to != kOpening) finish_open();

        EXPECT_EQ(playback_state_name(session().state()), std::string(playback_state_name(c.to)));
        EXPECT_EQ(player_of(session()), c.player);
        // Counts are compared as differences from before the control, because reach() itself may
        // already have started resolves.
        EXPECT_EQ(static_cast<int>(resolves.starts.size() - starts), c.starts);
        EXPECT_EQ(static_cast<int>(resolves.cancels.size() - cancels), c.cancels);
        EXPECT_EQ(session().selected_variant(), c.variant);
        if (c.cancels > 0) {
            // The cancelled pair is the one that ran, and its outcome can no longer match.
            EXPECT_EQ(resolves.cancels.back(), std::make_pair(uint64_t{1}, generation));
            EXPECT_GT(session().generation(), generation);
        }
        if (c.starts > 0) {
            // Every resolve goes out under a generation of its own, the session's current one.
            EXPECT_EQ(resolves.starts.back().generation, session().generation());
            // The new generation is strictly above the one read before the control, so this
            // resolve's outcome cannot be mistaken for an earlier one's.
            EXPECT_GT(resolves.starts.back().generation, generation);
            EXPECT_EQ(resolves.starts.back().session_id, 1u);
        } else if (c.cancels == 0) {
            EXPECT_EQ(session().generation(), generation);
        }
        // Only lines logged since the mark are read, so lines written by reach() do not count.
        const std::vector<std::string> lines = session_log(mark);
        if (c.line != nullptr) {
            bool found = false;
            // rfind from position 0 matches only at the start of a line, so each line is tested
            // for the expected prefix.
            for (const std::string& l : lines) found = found || l.rfind(c.line, 0) == 0;
            EXPECT_TRUE(found) << "no line starting \"" << c.line << "\"";
        }
        if (c.op == Op::stop && (c.from == Start::idle || c.from == Start::stopped)) {
            // The streamed front() is evaluated only when the check fails, that is, only when
            // lines is not empty.
            EXPECT_TRUE(lines.empty()) << lines.front();
        }
        // Covers the rows that leave opening for stopped, idle or resolving. Three more frames
        // show that the abandoned open is not taken in afterwards and the state holds.
        if (c.from == Start::opening && c.to != kOpening && c.to != kPlaying) {
            // Nothing of the stream that was opening is taken in by later frames.
            for (int i = 0; i < 3; ++i) session().update(1.0 / 60);
            // These rows all expect a stopped player, so player() is non-null here.
            EXPECT_FALSE(session().player()->is_open());
            EXPECT_EQ(playback_state_name(session().state()), std::string(playback_state_name(c.to)));
        }
        if (c.op == Op::set_volume) {
            // The session keeps the volume in every state, and a player that is present receives
            // it too.
            EXPECT_EQ(session().volume(), 0.25f);
            if (session().player() != nullptr) {
                EXPECT_EQ(session().player()->volume(), 0.25f);
            }
        }
        // Back to a fresh session for the next case.
        reset_session();
    }
}

TEST_F(SessionStateTest, VolumeIsKeptForLaterPlayersAndOnlyThePlayerClampsIt) {
    session().set_volume(1.5f);
    EXPECT_EQ(session().volume(), 1.5f);
    play();
    EXPECT_EQ(player().volume(), 1.0f);
    session().set_volume(-2.0f);
    EXPECT_EQ(player().volume(), 0.0f);
}

// Cookie settings made before the open reach the resolve request unchanged, and the web client
// stays off. The first resolve takes generation 1, and the log holds just these two lines.
TEST_F(SessionStateTest, OpeningAnAddressRaisesTheGenerationAndSendsTheCookieOptions) {
    session().set_cookie_options(true, "firefox");
    session().open_url(kPage);
    ASSERT_EQ(resolves.starts.size(), 1u);
    const RecordingResolveService::Start& s = resolves.starts[0];
    EXPECT_EQ(s.request.url, kPage);
    EXPECT_TRUE(s.request.use_browser_cookies);
    EXPECT_EQ(s.request.browser_cookie_source, "firefox");
    EXPECT_FALSE(s.request.use_web_client);
    EXPECT_EQ(s.generation, 1u);
    EXPECT_EQ(session_log(), (std::vector<std::string>{"INFO URL set: " + std::string(kLoggedPage),
                                                       "INFO Resolving (gen 1): " + std::string(kLoggedPage)}));
}

TEST_F(SessionStateTest, WithoutAResolverEveryResolveEndsInError) {
    // A session built with a null resolver and id 7.
    PlaybackSession lonely(rivulo_host(), static_cast<Resolver*>(nullptr), 7);
    lonely.open_url(kPage);
    // open_url ends in error at once instead of resolving.
    EXPECT_EQ(lonely.state(), PlaybackState::error);
    lonely.reload();
    EXPECT_EQ(lonely.state(), PlaybackState::error);
    // The generation stays 0 because no resolve ever went out.
    EXPECT_EQ(lonely.generation(), 0u);
    const std::vector<std::string> log = rivulo_log();
    ASSERT_FALSE(log.empty());
    // The error line carries the session's id.
    EXPECT_EQ(log.back(), "ERROR [session 7] No resolver available");
    // Said where the person looks: the last error is what the panel shows.
    EXPECT_EQ(lonely.last_error().kind, ErrorKind::resolve_tool_missing);
    EXPECT_EQ(lonely.last_error().message,
              "yt-dlp not found: install yt-dlp or set \"yt_dlp_path\" in rivulo's configuration");
    // A reason set by the host replaces the default message on the next failure.
    lonely.set_no_resolver_reason("yt-dlp at /opt/yt-dlp does not run");
    lonely.open_url(kPage);
    EXPECT_EQ(lonely.last_error().message, "yt-dlp at /opt/yt-dlp does not run");
}

// A normal play under the auto policy selects the default variant 0 and logs these seven lines in
// order. now_playing then reports the result's title, channel and page.
TEST_F(SessionStateTest, AResolvedPageOpensTheSelectedVariantAndReportsIt) {
    play();
    EXPECT_EQ(session().selected_variant(), 0);
    EXPECT_EQ(player().play_state(), PlayState::playing);
    EXPECT_EQ(session().retries().count(), 0);
    const std::vector<std::string> lines = session_log();
    const std::vector<std::string> want = {
        "INFO URL set: https://video.example/watch",
        "INFO Resolving (gen 1): https://video.example/watch",
        "INFO Resolved: \"Pattern\" \u2014 2 variants, default: 120p",
        "INFO Selecting variant for policy=auto (2 candidates)",
        "INFO Auto: using default variant 0 [120p] (120p)",
        "INFO Opening variant: 120p (160x120) via " + test_media("pattern.mp4"),
        "INFO Playback started: \"Pattern\" [120p]",
    };
    EXPECT_EQ(lines, want);

    const NowPlaying n = session().now_playing();
    EXPECT_EQ(n.title, "Pattern");
    EXPECT_EQ(n.subtitle, "Test channel");
    EXPECT_EQ(n.page_uri, kPage);
    // The test clip lasts about 4 s; the check allows 0.1 s of slack.
    EXPECT_NEAR(n.duration_s, 4.0, 0.1);
    EXPECT_FALSE(n.is_live);
}

// Before any result, the address stands as title and page, with zero position and duration and no
// artwork.
TEST_F(SessionStateTest, NowPlayingPrefersOverridesThenTheResultThenTheAddress) {
    session().open_url(kPage);
    NowPlaying n = session().now_playing();
    EXPECT_EQ(n.title, kPage);
    EXPECT_EQ(n.page_uri, kPage);
    EXPECT_EQ(n.position_s, 0.0);
    EXPECT_EQ(n.duration_s, 0.0);
    EXPECT_FALSE(n.has_artwork);

    // The empty third argument leaves the subtitle to the result's channel, while the other
    // overrides win over what the result says.
    session().set_display_metadata("Video service", "Queue title", "", "https://img.example/a.jpg", "4:00", "");
    session().open_url("https://video.example/other");  // overrides survive a new address
    ResolveResult r = two_variant_result("Resolved title");
    r.thumbnail = "https://img.example/resolved.jpg";
    // With the result's page address empty, page_uri falls back to the address that was opened.
    r.webpage_url = "";
    session().on_resolved(r);
    n = session().now_playing();
    EXPECT_EQ(n.source_label, "Video service");
    EXPECT_EQ(n.title, "Queue title");
    EXPECT_EQ(n.subtitle, "Test channel");
    // The override artwork wins over the result's thumbnail.
    EXPECT_EQ(n.artwork_url, "https://img.example/a.jpg");
    EXPECT_TRUE(n.has_artwork);
    EXPECT_EQ(n.badge, "4:00");
    EXPECT_EQ(n.page_uri, "https://video.example/other");
}

// A new address stands for itself until its own outcome comes: nothing of
// the clip played before it (title, channel, page, variants) is shown for it
// or played in its place.
TEST_F(SessionStateTest, ANewAddressForgetsTheLastOnesResult) {
    play();
    // An address whose outcomes are fed in by hand below.
    const std::string other = "http://127.0.0.1:9/other.mp4";
    session().open_url(other);
    NowPlaying n = session().now_playing();
    EXPECT_EQ(n.title, other);
    EXPECT_EQ(n.subtitle, "");
    EXPECT_EQ(n.page_uri, other);
    // The old result's variants are gone as soon as the new address is set.
    EXPECT_TRUE(session().resolved().variants.empty());

    // A failed resolve of the new address still shows only the address.
    session().on_resolve_error(resolve_error(ErrorKind::network, "Network error"));
    EXPECT_EQ(session().now_playing().title, other);
    // stop succeeds from the error state.
    ASSERT_TRUE(session().stop());
    session().set_quality_policy(QualityPolicy::p1080);  // nothing of the old clip to switch to
    // The session is still stopped and its player holds no stream, because there was no variant to
    // open.
    EXPECT_EQ(session().state(), PlaybackState::stopped);
    EXPECT_FALSE(session().player()->is_open());

    // The same address again (a reload) keeps what its own result said.
    session().open_url(other);
    session().on_resolved(two_variant_result("Other clip"));
    // The second open_url of the same address keeps that address's result, so its title still
    // shows.
    session().open_url(other);
    EXPECT_EQ(session().now_playing().title, "Other clip");
}

// A control with nothing to act on says so to its caller, which tells the person.
TEST_F(SessionStateTest, ControlsSayWhenTheyHadNothingToActOn) {
    // A fresh session has nothing to pause, stop or reload, so each call returns false.
    EXPECT_FALSE(session().toggle_pause());
    EXPECT_FALSE(session().stop());
    EXPECT_FALSE(session().reload());
    session().open_url(kPage);
    EXPECT_FALSE(session().toggle_pause());  // still resolving
    // reload while resolving restarts the resolve and returns true. stop then succeeds, and a
    // second stop from stopped returns false.
    EXPECT_TRUE(session().reload());
    EXPECT_TRUE(session().stop());
    EXPECT_FALSE(session().stop());
    play();
    // Over a player, toggle_pause succeeds in both directions.
    EXPECT_TRUE(session().toggle_pause());
    EXPECT_TRUE(session().toggle_pause());
}

// A result whose variants all need dual input is a resolve_failed error with no retry. Its
// out-of-range default is logged as none.
TEST_F(SessionStateTest, AResultWithoutAPlayableVariantIsAnError) {
    ResolveResult r = two_variant_result();
    // Every variant is marked as needing dual input, which leaves none playable.
    for (StreamVariant& v : r.variants) v.needs_dual_input = true;
    r.default_variant = 5;  // out of range: logged as none
    session().open_url(kPage);
    session().on_resolved(r);
    finish_open();
    EXPECT_EQ(session().state(), PlaybackState::error);
    EXPECT_EQ(session().last_error().kind, ErrorKind::resolve_failed);
    EXPECT_EQ(session().last_error().message,
              "No playable variant found: the 2 formats yt-dlp found for it hold only pictures without sound, which "
              "rivulo does not play on their own");
    EXPECT_EQ(session().retries().count(), 0);  // no retry for it
    EXPECT_EQ(count_in_log("INFO Resolved: \"Pattern\" \u2014 2 variants, default: none"), 1u);
    // The log line counts the variants, 2 here, and gives both reasons a variant is skipped.
    EXPECT_EQ(count_in_log("ERROR No playable variant found (2 variants, all require dual-input or have no URL)"), 1u);
}

// Opening a missing file fails as playback_open_failed with the system's reason and schedules no
// retry. The log shows the path without its query and fragment.
TEST_F(SessionStateTest, AnOpenThatFailsIsAnErrorWithoutRetryAndWithoutTheQuery) {
    ResolveResult r = two_variant_result();
    // The address adds a query holding a marker and a fragment; the marker must not reach the log.
    r.variants[0].url = test_media("missing.mp4") + "?sig=SECRET&expire=1#t=3";
    session().open_url(kPage);
    session().on_resolved(r);
    finish_open();
    EXPECT_EQ(session().state(), PlaybackState::error);
    EXPECT_EQ(session().last_error().kind, ErrorKind::playback_open_failed);
    EXPECT_EQ(session().last_error().message, "Failed to open media stream: No such file or directory");
    EXPECT_FALSE(session().retry_pending());
    for (const std::string& l : rivulo_log()) EXPECT_EQ(l.find("SECRET"), std::string::npos) << l;
    // The open-failure line shows the bare path.
    EXPECT_EQ(count_in_log("ERROR MediaPlayer open failed: " + test_media("missing.mp4")), 1u);
}

// What the panel shows of a failed open keeps its first words and says why.
TEST_F(SessionStateTest, AnOpenThatFailsSaysWhy) {
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"not_media.mp4",
         "Failed to open media stream: its format was not recognised (Invalid data found when processing input): "
         "the link does not lead to audio or video"},
        {"subtitles.srt",
         "Failed to open media stream: no audio or video found in it: the link does not lead to audio or video"},
        {"cut_before_index.mp4",
         "Failed to open media stream: the file may be cut short: it begins as an MP4, but its index is not in it "
         "(FFmpeg: \"moov atom not found\"). Get the whole file (download it again), or play it from where it is "
         "whole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ResolveResult r = two_variant_result();
        r.variants[0].url = test_media(c.file);
        session().open_url(std::string(kPage) + "/" + c.file);
        session().on_resolved(r);
        finish_open();
        EXPECT_EQ(session().state(), PlaybackState::error);
        EXPECT_EQ(session().last_error().kind, ErrorKind::playback_open_failed);
        EXPECT_EQ(session().last_error().message, c.message);
    }
}

// The resolve error's detail and exit code are kept on the session. The log ends with three lines:
// the error with its kind, the stderr excerpt as a warning, and the retry decision, (0/5) since
// unsupported_url is not retried at count 0.
TEST_F(SessionStateTest, AResolveErrorIsKeptWholeAndLoggedWithItsOutput) {
    ResolveError e = resolve_error(ErrorKind::unsupported_url, "Unsupported URL");
    e.detail = "exit code 1";
    e.stderr_excerpt = "ERROR: Unsupported URL: https://video.example/watch?v=pattern";
    e.exit_code = 1;
    session().open_url(kPage);
    session().on_resolve_error(e);
    EXPECT_EQ(session().state(), PlaybackState::error);
    EXPECT_EQ(session().last_error().detail, "exit code 1");
    EXPECT_EQ(session().last_error().exit_code, 1);
    const std::vector<std::string> lines = session_log();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "ERROR Resolve error (unsupported_url): Unsupported URL");
    // The page address inside the excerpt is logged as kLoggedPage, the same form the session's
    // other lines use.
    EXPECT_EQ(lines[lines.size() - 2], "WARN stderr: ERROR: Unsupported URL: " + std::string(kLoggedPage));
    EXPECT_EQ(lines.back(), "INFO Error is not retryable or max retries reached (0/5)");
}

// Pausing during a background refresh pauses the old player and records paused as the state before
// the refresh, so the new stream opens paused.
TEST_F(SessionStateTest, ARefreshOverPausedPlaybackOpensTheNewStreamPaused) {
    play();
    session().reload();
    ASSERT_EQ(session().state(), PlaybackState::refreshing);
    session().toggle_pause();  // pauses the player underneath the refresh
    EXPECT_EQ(session().state(), PlaybackState::refreshing);
    EXPECT_EQ(session().state_before_refresh(), PlaybackState::paused);
    EXPECT_EQ(player().play_state(), PlayState::paused);
    session().on_resolved(two_variant_result());
    finish_open();
    EXPECT_EQ(session().state(), PlaybackState::paused);
    EXPECT_EQ(player().play_state(), PlayState::paused);
    // The player now holds the new stream, paused.
    EXPECT_TRUE(player().is_open());
}

// A background refresh that fails keeps the old stream playing and schedules a retry. A refresh
// that resolves with no playable variant keeps the old stream as well.
TEST_F(SessionStateTest, AFailedRefreshKeepsThePlaybackAndSchedulesARetry) {
    play();
    session().reload();
    session().on_resolve_error(resolve_error(ErrorKind::network, "Network error"));
    EXPECT_EQ(session().state(), PlaybackState::playing);
    EXPECT_EQ(player().play_state(), PlayState::playing);
    EXPECT_TRUE(session().retry_pending());
    EXPECT_EQ(count_in_log("WARN Refresh failed but playback still active, reverting to playing"), 1u);

    // A refresh that finds nothing playable keeps the stream too.
    session().reload();
    ResolveResult none = two_variant_result();
    // Clearing every variant's address leaves nothing playable.
    for (StreamVariant& v : none.variants) v.url.clear();
    session().on_resolved(none);
    EXPECT_EQ(session().state(), PlaybackState::playing);
    EXPECT_EQ(player().play_state(), PlayState::playing);
    EXPECT_EQ(count_in_log("WARN Refresh found no playable variant, keeping current playback"), 1u);
}

// Each step reuses the playing session. The log mark taken first limits the counts to these three
// policy changes.
TEST_F(SessionStateTest, QualityPolicyChangesOnlyWhatTheyMust) {
    play();
    // Only lines after the mark are read, so the lines logged by play() are left out.
    const size_t mark = log_mark();
    session().set_quality_policy(QualityPolicy::automatic);  // the same: nothing at all
    EXPECT_TRUE(session_log(mark).empty());
    session().set_quality_policy(QualityPolicy::best);  // chooses as automatic does: no reopen
    EXPECT_EQ(count_in_log("INFO Same variant selected (0), no reopen needed", mark), 1u);
    session().set_quality_policy(QualityPolicy::audio);  // no audio-only variant: falls back to auto
    EXPECT_EQ(session().selected_variant(), 0);
    EXPECT_EQ(count_in_log("WARN No audio-only variant available, falling back to auto", mark), 1u);
}

}  // namespace
}  // namespace kelvane::plugin::rivulo::testing
