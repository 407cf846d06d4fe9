// Misuse never crashes: each case gives a safe result (null, 0 or -1) and is
// recorded as a fault naming the function. Also the injected failures and
// call counts that tests steer the bridge with.
#include "tests/dusklet/dusklet_fixture.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace dusklet_test {
namespace {

using StrictnessTest = DuskletTest;

// Pairs a bridge function's name with a call on a given handle; the call reports whether the
// function gave its safe result.
struct HandleCall {
    const char* op;
    std::function<bool(sp_bridge*)> safe;  // true when the call gave its safe result
};

bool failed_with_handle_message(const char* error) {
    return std::string(error) == "invalid bridge handle";
}

// One entry for each function that takes a bridge handle. The order matters, because the test
// matches each recorded fault to the call at the same index.
std::vector<HandleCall> calls_on_a_handle() {
    // For functions that return nothing, the comma operator throws away the call and yields true,
    // so only the recorded fault is checked.
    return {
        {"sp_connection_state", [](sp_bridge* b) { return sp_connection_state(b) == SP_CONNECTION_NONE; }},
        {"sp_set_audio_callback", [](sp_bridge* b) { return sp_set_audio_callback(b, nullptr, nullptr), true; }},
        {"sp_set_state_callback", [](sp_bridge* b) { return sp_set_state_callback(b, nullptr, nullptr), true; }},
        {"sp_auth_login_with_credentials",
         [](sp_bridge* b) {
             char e[512] = {};
             return sp_auth_login_with_credentials(b, "x", e, sizeof e) == -1 && failed_with_handle_message(e);
         }},
        {"sp_auth_start_oauth",
         [](sp_bridge* b) {
             char u[2048] = {}, e[512] = {};
             return sp_auth_start_oauth(b, 5588, u, sizeof u, e, sizeof e) == -1 && failed_with_handle_message(e);
         }},
        {"sp_auth_poll_oauth",
         [](sp_bridge* b) {
             char c[4096] = {}, e[512] = {};
             return sp_auth_poll_oauth(b, c, sizeof c, e, sizeof e) == -1 && failed_with_handle_message(e);
         }},
        {"sp_play_track",
         [](sp_bridge* b) {
             char e[512] = {};
             return sp_play_track(b, "spotify:track:t01", e, sizeof e) == -1 && failed_with_handle_message(e);
         }},
        {"sp_pause", [](sp_bridge* b) { return sp_pause(b), true; }},
        {"sp_resume", [](sp_bridge* b) { return sp_resume(b), true; }},
        {"sp_stop", [](sp_bridge* b) { return sp_stop(b), true; }},
        {"sp_set_volume", [](sp_bridge* b) { return sp_set_volume(b, 0.5f), true; }},
        {"sp_get_playback_snapshot",
         [](sp_bridge* b) {
             sp_playback_snapshot s{};
             // The snapshot block must stay zeroed; a key of 0 shows that nothing was written into
             // it.
             return sp_get_playback_snapshot(b, &s) == -1 && s.track_key == 0;
         }},
        {"sp_position_ms", [](sp_bridge* b) { return sp_position_ms(b) == 0; }},
        {"sp_seek", [](sp_bridge* b) { return sp_seek(b, 1000), true; }},
        {"sp_search",
         [](sp_bridge* b) {
             char e[512] = {};
             return sp_search(b, "q", "track", 20, 0, e, sizeof e) == nullptr && failed_with_handle_message(e);
         }},
        {"sp_search_library",
         [](sp_bridge* b) {
             char e[512] = {};
             return sp_search_library(b, "q", 50, e, sizeof e) == nullptr && failed_with_handle_message(e);
         }},
        {"sp_get_user_playlists",
         [](sp_bridge* b) {
             char e[512] = {};
             return sp_get_user_playlists(b, e, sizeof e) == nullptr && failed_with_handle_message(e);
         }},
        {"sp_get_liked_songs_page",
         [](sp_bridge* b) {
             char e[512] = {};
             return sp_get_liked_songs_page(b, 0, 50, e, sizeof e) == nullptr && failed_with_handle_message(e);
         }},
        {"sp_get_playlist_tracks",
         [](sp_bridge* b) {
             char e[512] = {};
             return sp_get_playlist_tracks(b, "spotify:playlist:p01", e, sizeof e) == nullptr &&
                    failed_with_handle_message(e);
         }},
    };
}

TEST_F(StrictnessTest, CallsOnAHandleThatNamesNoLiveBridge) {
    use_catalogue();
    sp_bridge* destroyed = connected_bridge();
    sp_bridge_destroy(destroyed);
    forget(destroyed);
    int not_ours = 0;
    char error[512] = {};
    sp_bridge* live = connected_bridge();
    // A live search result set, passed below as if it were a bridge handle.
    sp_search_result* set = sp_search(live, "harbour", "track", 20, 0, error, sizeof error);
    ASSERT_NE(set, nullptr) << error;

    struct Case {
        const char* what;
        sp_bridge* handle;
        const char* fault;
    };
    // Four kinds of bad handle, each paired with a text that its fault message must contain.
    const Case cases[] = {
        {"null", nullptr, "null bridge handle"},
        {"foreign", reinterpret_cast<sp_bridge*>(&not_ours), "(not made by this bridge)"},
        {"destroyed", destroyed, "used after sp_bridge_destroy"},
        {"a set", reinterpret_cast<sp_bridge*>(set), "a search result set passed where a bridge handle is expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every bad handle is tried against every function.
        std::vector<HandleCall> calls = calls_on_a_handle();
        for (const HandleCall& call : calls) EXPECT_TRUE(call.safe(c.handle)) << call.op;
        std::vector<std::string> faults = take_faults();
        // Exactly one fault per call: none dropped and none doubled.
        ASSERT_EQ(faults.size(), calls.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            // rfind starting at position 0 matches only at the start, so each fault must begin
            // with the function's name and a colon.
            EXPECT_EQ(faults[i].rfind(std::string(calls[i].op) + ": ", 0), 0u) << faults[i];
            EXPECT_NE(faults[i].find(c.fault), std::string::npos) << faults[i];
        }
    }
    // Destroying the handle a second time is reported as a double destroy, not as an unknown
    // handle.
    sp_bridge_destroy(destroyed);
    expect_faults({"sp_bridge_destroy: bridge handle 0x* destroyed twice"});
    sp_search_result_free(set);
    // The live bridge was never disturbed.
    EXPECT_EQ(sp_connection_state(live), SP_CONNECTION_CONNECTED);
}

TEST_F(StrictnessTest, ResultSetMisuse) {
    use_catalogue();
    sp_bridge* bridge = connected_bridge();
    char error[512] = {};
    sp_search_result* set = sp_search(bridge, "harbour", "track", 20, 0, error, sizeof error);
    sp_playlist_result* playlists = sp_get_user_playlists(bridge, error, sizeof error);
    sp_playlist_tracks* tracks = sp_get_playlist_tracks(bridge, "spotify:playlist:p01", error, sizeof error);
    // Two search results, two playlists and three tracks, as the out-of-range messages below show.
    ASSERT_TRUE(set != nullptr && playlists != nullptr && tracks != nullptr);

    // Index out of range.
    EXPECT_EQ(sp_search_result_name(set, -1), nullptr);
    EXPECT_EQ(sp_search_result_uri(set, 2), nullptr);
    EXPECT_EQ(sp_search_result_duration_ms(set, 2), 0);
    EXPECT_EQ(sp_playlist_result_track_count(playlists, 9), 0);
    EXPECT_EQ(sp_playlist_tracks_artist(tracks, 3), nullptr);
    expect_faults({"sp_search_result_name: index -1 out of range (the set holds 2)",
                   "sp_search_result_uri: index 2 out of range", "sp_search_result_duration_ms: index 2",
                   "sp_playlist_result_track_count: index 9 out of range (the set holds 2)",
                   "sp_playlist_tracks_artist: index 3 out of range (the set holds 3)"});

    // The wrong kind of set, and none.
    EXPECT_EQ(sp_search_result_count(reinterpret_cast<const sp_search_result*>(playlists)), 0);
    EXPECT_EQ(sp_playlist_tracks_total(reinterpret_cast<const sp_playlist_tracks*>(set)), 0);
    EXPECT_EQ(sp_playlist_result_count(nullptr), 0);
    EXPECT_EQ(sp_playlist_tracks_name(nullptr), nullptr);
    expect_faults({"sp_search_result_count: a playlist set passed where a search result set is expected",
                   "sp_playlist_tracks_total: a search result set passed where a track set is expected",
                   "sp_playlist_result_count: null playlist set", "sp_playlist_tracks_name: null track set"});

    // Freed twice, and used after it was freed; freeing null is fine.
    sp_search_result_free(set);
    sp_search_result_free(set);
    EXPECT_EQ(sp_search_result_count(set), 0);
    EXPECT_EQ(sp_search_result_kind(set, 0), nullptr);
    // Freeing null adds nothing to the expected faults.
    sp_search_result_free(nullptr);
    sp_playlist_result_free(playlists);
    sp_playlist_result_free(playlists);
    expect_faults({"sp_search_result_free: search result set 0x* freed twice",
                   "sp_search_result_count: search result set 0x* used after it was freed",
                   "sp_search_result_kind: search result set 0x* used after it was freed",
                   "sp_playlist_result_free: playlist set 0x* freed twice"});

    // Never freed: at its bridge's destroy, or when the test looks.
    sp_bridge_destroy(bridge);
    forget(bridge);
    expect_faults({"sp_bridge_destroy: track set from sp_get_playlist_tracks never freed before its bridge"});
    EXPECT_STREQ(sp_playlist_tracks_uri(tracks, 0), "spotify:track:t01");  // still readable
    sp_playlist_tracks_free(tracks);

    sp_bridge* leaked = connected_bridge();
    forget(leaked);
    sp_playlist_tracks* liked = sp_get_liked_songs_page(leaked, 0, 50, error, sizeof error);
    // The return value is how many leaks were reported: the liked-songs set and the bridge.
    EXPECT_EQ(dusklet_control_check_leaks(), 2);
    expect_faults({"dusklet_control_check_leaks: track set from sp_get_liked_songs_page never freed",
                   "dusklet_control_check_leaks: bridge 0x* never destroyed"});
    EXPECT_EQ(dusklet_control_check_leaks(), 0);  // each is reported once
    sp_playlist_tracks_free(liked);
    sp_bridge_destroy(leaked);
}

TEST_F(StrictnessTest, ArgumentsOutsideTheContract) {
    use_catalogue();
    sp_bridge* bridge = connected_bridge();
    char error[512] = {};
    EXPECT_EQ(sp_search(bridge, nullptr, "track", 20, 0, error, sizeof error), nullptr);
    EXPECT_EQ(sp_search(bridge, "q", nullptr, 20, 0, error, sizeof error), nullptr);
    EXPECT_EQ(sp_search(bridge, "q", "track", 0, 0, error, sizeof error), nullptr);
    // Limits must lie in 1..50, so both 0 and 51 are rejected.
    EXPECT_EQ(sp_search(bridge, "q", "track", 51, 0, error, sizeof error), nullptr);
    EXPECT_EQ(sp_search(bridge, "q", "track", 20, -1, error, sizeof error), nullptr);
    // The buffer holds the last call's message; all five searches above fail the same way.
    EXPECT_STREQ(error, "invalid arguments");
    // The empty query is not a fault here; the only fault recorded for this call is the limit of
    // 0.
    EXPECT_EQ(sp_search_library(bridge, "", 0, error, sizeof error), nullptr);
    EXPECT_EQ(sp_get_liked_songs_page(bridge, -5, 50, error, sizeof error), nullptr);
    EXPECT_EQ(sp_get_playlist_tracks(bridge, nullptr, error, sizeof error), nullptr);
    EXPECT_EQ(sp_get_playback_snapshot(bridge, nullptr), -1);
    EXPECT_EQ(sp_auth_login_with_credentials(bridge, nullptr, error, sizeof error), -1);
    EXPECT_EQ(sp_auth_start_oauth(bridge, 5588, nullptr, 2048, error, sizeof error), -1);
    // A null buffer is a fault even when its capacity is 0.
    EXPECT_EQ(sp_auth_poll_oauth(bridge, nullptr, 0, error, sizeof error), -1);
    EXPECT_EQ(sp_play_track(bridge, nullptr, error, sizeof error), -1);
    // A NaN volume is recorded as a fault rather than applied.
    sp_set_volume(bridge, std::nanf(""));
    sp_search_result* set = sp_search(bridge, "harbour", "track", 20, 0, nullptr, 512);
    EXPECT_NE(set, nullptr);  // the error buffer is only needed for a message
    sp_search_result_free(set);
    expect_faults({"sp_search: null query", "sp_search: null search type", "sp_search: limit 0 out of range 1..50",
                   "sp_search: limit 51 out of range", "sp_search: negative offset -1",
                   "sp_search_library: limit 0 out of range", "sp_get_liked_songs_page: negative offset -5",
                   "sp_get_playlist_tracks: null playlist id", "sp_get_playback_snapshot: null snapshot block",
                   "sp_auth_login_with_credentials: null credentials", "sp_auth_start_oauth: no URL buffer",
                   "sp_auth_poll_oauth: no credentials buffer", "sp_play_track: null track URI",
                   "sp_set_volume: volume is not a number", "sp_search: null error buffer passed with capacity 512"});
}

// Claims 1000 floats more than were offered.
int32_t take_too_much(const float*, int32_t count, int32_t, int32_t, void*) {
    return count + 1000;
}

TEST_F(StrictnessTest, AnAudioCallbackClaimingMoreThanOffered) {
    use_catalogue();
    dusklet_control_set_manual_clock(1);
    sp_bridge* bridge = connected_bridge();
    sp_set_audio_callback(bridge, take_too_much, nullptr);
    char error[512] = {};
    ASSERT_EQ(sp_play_track(bridge, "spotify:track:t01", error, sizeof error), 0);
    ASSERT_EQ(dusklet_control_advance(10), 0);
    EXPECT_EQ(sp_position_ms(bridge), 10);  // counted as all taken
    // One 10 ms stereo block at 48000 frames per second is 960 floats, so the claim of 1960 is
    // reported.
    expect_faults({"audio callback: returned 1960 for 960 samples offered"});
}

TEST_F(StrictnessTest, InjectedFailuresAndCallCounts) {
    use_catalogue();
    dusklet_control_set_oauth_any_port(1);
    sp_bridge* bridge = connected_bridge();
    char error[512] = {}, url[2048] = {};

    // An injected failure makes the next call of that name fail with the given message; the call
    // after it succeeds and clears the error buffer.
    dusklet_control_fail_next("sp_search", "Service unavailable");
    EXPECT_EQ(sp_search(bridge, "harbour", "track", 20, 0, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "Service unavailable");
    sp_search_result* set = sp_search(bridge, "harbour", "track", 20, 0, error, sizeof error);
    EXPECT_NE(set, nullptr);
    EXPECT_STREQ(error, "");

    // Queued per name: two failures, then success.
    dusklet_control_fail_next("sp_auth_start_oauth", "port busy");
    // Failures queue per name, and a null message gives a default text that names the function.
    dusklet_control_fail_next("sp_auth_start_oauth", nullptr);
    EXPECT_EQ(sp_auth_start_oauth(bridge, 5588, url, sizeof url, error, sizeof error), -1);
    EXPECT_STREQ(error, "port busy");
    EXPECT_EQ(sp_auth_start_oauth(bridge, 5589, url, sizeof url, error, sizeof error), -1);
    EXPECT_STREQ(error, "injected failure of sp_auth_start_oauth");
    EXPECT_EQ(sp_auth_start_oauth(bridge, 5590, url, sizeof url, error, sizeof error), 0);

    // Getters and bridge creation can be made to fail too, each once; the second name read then
    // returns the real value.
    dusklet_control_fail_next("sp_search_result_name", nullptr);
    dusklet_control_fail_next("sp_get_playback_snapshot", nullptr);
    dusklet_control_fail_next("sp_bridge_create", "no service");
    EXPECT_EQ(sp_search_result_name(set, 0), nullptr);
    EXPECT_STREQ(sp_search_result_name(set, 0), "Harbour Lights");
    sp_playback_snapshot s{};
    EXPECT_EQ(sp_get_playback_snapshot(bridge, &s), -1);
    EXPECT_EQ(sp_bridge_create(error, sizeof error), nullptr);
    EXPECT_STREQ(error, "no service");
    sp_search_result_free(set);

    // Calls are counted whether they fail or succeed: two searches, of which one was an injected
    // failure, and three OAuth starts.
    EXPECT_EQ(dusklet_control_call_count("sp_search"), 2);
    EXPECT_EQ(dusklet_control_call_count("sp_auth_start_oauth"), 3);
    EXPECT_EQ(dusklet_control_call_count("sp_search_result_name"), 2);
    // The failed create here plus the one made earlier for the connected bridge.
    EXPECT_EQ(dusklet_control_call_count("sp_bridge_create"), 2);
    // A function never called counts 0.
    EXPECT_EQ(dusklet_control_call_count("sp_stop"), 0);
}

}  // namespace
}  // namespace dusklet_test
