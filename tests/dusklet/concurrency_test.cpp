// Searches and listings from eight worker threads at once while the host
// thread plays, pauses, seeks and reads the playback state, on the real clock.
#include "tests/dusklet/dusklet_fixture.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace dusklet_test {
namespace {

using ConcurrencyTest = DuskletTest;

// Hands back the same count it was given on every audio callback and does nothing else, so audio
// delivery goes on without a listener that stalls it.
int32_t take_all(const float*, int32_t count, int32_t, int32_t, void*) {
    return count;
}

// Drops every state record; registering it still gives the bridge a state callback to call while
// the host thread keeps changing playback.
void ignore_state(const sp_state_record*, void*) {}

// One worker's round of every listing call; the number of mismatches seen.
int one_round(sp_bridge* bridge, int round) {
    int wrong = 0;
    char error[512] = {};
    // The expected values come from the fixture catalogue: "harbour" must find two tracks, with
    // "Harbour Lights" first.
    sp_search_result* found = sp_search(bridge, "harbour", "track", 20, 0, error, sizeof error);
    if (found == nullptr || sp_search_result_count(found) != 2 ||
        std::string(sp_search_result_name(found, 0)) != "Harbour Lights") {
        ++wrong;
    }
    sp_search_result_free(found);

    // An empty query lists the whole library, which must hold six entries, each of them reporting
    // a kind.
    sp_search_result* library = sp_search_library(bridge, "", 50, error, sizeof error);
    if (library == nullptr || sp_search_result_count(library) != 6) ++wrong;
    // The null check in the loop condition keeps a failed listing from being read.
    for (int32_t i = 0; library != nullptr && i < sp_search_result_count(library); ++i) {
        if (sp_search_result_kind(library, i) == nullptr) ++wrong;
    }
    sp_search_result_free(library);

    // Even and odd rounds take different calls, so across eight threads the playlist listing
    // overlaps with the liked-songs and playlist-track calls.
    if (round % 2 == 0) {
        sp_playlist_result* playlists = sp_get_user_playlists(bridge, error, sizeof error);
        if (playlists == nullptr || sp_playlist_result_count(playlists) != 2) ++wrong;
        sp_playlist_result_free(playlists);
    } else {
        sp_playlist_tracks* liked = sp_get_liked_songs_page(bridge, 1, 50, error, sizeof error);
        // A 50-entry page requested as page 1 must hold three entries while the total still
        // reports four.
        if (liked == nullptr || sp_playlist_tracks_count(liked) != 3 || sp_playlist_tracks_total(liked) != 4) ++wrong;
        sp_playlist_tracks_free(liked);
        sp_playlist_tracks* tracks = sp_get_playlist_tracks(bridge, "spotify:playlist:p01", error, sizeof error);
        if (tracks == nullptr || sp_playlist_tracks_count(tracks) != 3) ++wrong;
        sp_playlist_tracks_free(tracks);
    }
    return wrong;
}

TEST_F(ConcurrencyTest, EightThreadsSearchWhileTheHostThreadPlays) {
    use_catalogue();
    sp_bridge* bridge = connected_bridge();
    sp_set_audio_callback(bridge, take_all, nullptr);
    sp_set_state_callback(bridge, ignore_state, nullptr);
    char error[512] = {};
    // Playback starts before any worker exists, so every snapshot the host reads later must name
    // t03.
    ASSERT_EQ(sp_play_track(bridge, "spotify:track:t03", error, sizeof error), 0) << error;

    constexpr int kThreads = 8;
    constexpr int kRounds = 60;
    // All eight workers update these counters, so they are atomic.
    std::atomic<int> wrong{0};
    std::atomic<int> running{kThreads};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&] {
            // Each worker runs 60 rounds and decrements running only after its last round, which
            // is what ends the host loop.
            for (int r = 0; r < kRounds; ++r) wrong += one_round(bridge, r);
            --running;
        });
    }
    // The host thread meanwhile drives playback and reads its state.
    int host_rounds = 0;
    // Each pass checks the snapshot and position, then applies one of four playback changes in
    // turn: pause, resume, seek to 1000 ms, volume 0.5.
    while (running.load() > 0) {
        sp_playback_snapshot s{};
        EXPECT_EQ(sp_get_playback_snapshot(bridge, &s), 0);
        EXPECT_STREQ(s.track_uri, "spotify:track:t03");
        EXPECT_GE(sp_position_ms(bridge), 0);
        switch (host_rounds++ % 4) {
            case 0:
                sp_pause(bridge);
                break;
            case 1:
                sp_resume(bridge);
                break;
            case 2:
                sp_seek(bridge, 1000);
                break;
            default:
                sp_set_volume(bridge, 0.5f);
                break;
        }
        // The 2 ms sleep spaces out the host's changes so that many of them fall between the
        // workers' calls.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (std::thread& w : workers) w.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(dusklet_control_live_sets(), 0);
    // Each round makes one sp_search call, so 8 threads × 60 rounds = 480 calls must be counted,
    // with none lost or doubled.
    EXPECT_EQ(dusklet_control_call_count("sp_search"), kThreads * kRounds);
    // This fails if every worker finished before the first check, because then the host loop never
    // ran.
    EXPECT_GT(host_rounds, 0);
}

}  // namespace
}  // namespace dusklet_test
