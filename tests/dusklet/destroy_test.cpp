// sp_bridge_destroy while other threads are inside the bridge: a call held on
// a latch, an audio callback that has not returned, and a callback that
// destroys its own bridge. Nothing crashes, destroy waits for what it must,
// and no callback comes after it returns.
#include "tests/dusklet/dusklet_fixture.h"
#include "tests/support/wait_until.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace dusklet_test {
namespace {

using namespace std::chrono_literals;
using DestroyTest = DuskletTest;

using kelvane::test_support::wait_until;

TEST_F(DestroyTest, AHeldCallIsReleasedNormally) {
    use_catalogue();
    sp_bridge* bridge = connected_bridge();
    dusklet_control_hold("sp_get_user_playlists");
    sp_playlist_result* result = nullptr;
    std::thread worker([&] {
        char error[512] = {};
        result = sp_get_user_playlists(bridge, error, sizeof error);
    });
    ASSERT_EQ(dusklet_control_wait_held("sp_get_user_playlists", 1, 5000), 1);
    EXPECT_EQ(sp_connection_state(bridge), SP_CONNECTION_CONNECTED);  // other calls go on meanwhile
    dusklet_control_release("sp_get_user_playlists");
    worker.join();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(sp_playlist_result_count(result), 2);
    sp_playlist_result_free(result);
}

TEST_F(DestroyTest, DestroyDuringAHeldCall) {
    use_catalogue();
    sp_bridge* bridge = connected_bridge();
    forget(bridge);
    dusklet_control_hold("sp_search");
    sp_search_result* result = nullptr;
    std::string message;
    std::thread worker([&] {
        char error[512] = {};
        result = sp_search(bridge, "harbour", "track", 20, 0, error, sizeof error);
        message = error;
    });
    ASSERT_EQ(dusklet_control_wait_held("sp_search", 1, 5000), 1);
    sp_bridge_destroy(bridge);
    worker.join();
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(message, "the bridge was destroyed during the call");
    expect_faults({"sp_bridge_destroy: destroyed while 1 call(s) still ran on it: sp_search"});

    EXPECT_EQ(sp_search(bridge, "harbour", "track", 20, 0, nullptr, 0), nullptr);
    expect_faults({"sp_search: bridge handle 0x* used after sp_bridge_destroy"});
    dusklet_control_release("sp_search");
}

struct Gate {
    std::atomic<bool> inside{false};
    std::atomic<bool> open{false};
    std::atomic<int> audio_calls{0};
    std::atomic<int> state_calls{0};
};

int32_t blocking_audio(const float*, int32_t count, int32_t, int32_t, void* user) {
    auto* gate = static_cast<Gate*>(user);
    ++gate->audio_calls;
    gate->inside = true;
    // Bounded: a test that never opens the gate fails instead of hanging.
    for (int i = 0; i < 10000 && !gate->open; ++i) std::this_thread::sleep_for(1ms);
    gate->inside = false;
    return count;
}

void count_state(const sp_state_record*, void* user) {
    ++static_cast<Gate*>(user)->state_calls;
}

TEST_F(DestroyTest, DestroyWaitsForAnAudioCallbackAndNoCallbackFollows) {
    use_catalogue();
    sp_bridge* bridge = connected_bridge();
    forget(bridge);
    Gate gate;
    sp_set_audio_callback(bridge, blocking_audio, &gate);
    sp_set_state_callback(bridge, count_state, &gate);
    char error[512] = {};
    ASSERT_EQ(sp_play_track(bridge, "spotify:track:t01", error, sizeof error), 0) << error;
    ASSERT_TRUE(wait_until([&] { return gate.inside.load(); }));

    std::atomic<bool> destroyed{false};
    std::thread host([&] {
        sp_bridge_destroy(bridge);
        destroyed = true;
    });
    ASSERT_TRUE(wait_until([] { return dusklet_control_live_bridges() == 0; }));  // destroy has begun
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(destroyed.load());  // it cannot return while the callback runs
    sp_pause(bridge);                // meanwhile the handle is already dead
    expect_faults({"sp_pause: bridge handle 0x* used after sp_bridge_destroy"});

    gate.open = true;
    host.join();
    int audio = gate.audio_calls.load();
    int state = gate.state_calls.load();
    EXPECT_EQ(audio, 1);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(gate.audio_calls.load(), audio);
    EXPECT_EQ(gate.state_calls.load(), state);
}

struct SelfDestroy {
    sp_bridge* bridge = nullptr;
    std::atomic<bool> play_returned{false};
    std::atomic<bool> done{false};
    std::atomic<int> calls{0};
};

void destroy_own_bridge(const sp_state_record*, void* user) {
    auto* self = static_cast<SelfDestroy*>(user);
    if (++self->calls == 1) {
        // The bridge may tell of the new track before sp_play_track has
        // returned on the test's thread. Destroying it then is a destroy while
        // a call still runs, a second fault that is not what this test is about.
        EXPECT_TRUE(wait_until([&] { return self->play_returned.load(); }));
        sp_bridge_destroy(self->bridge);
    }
    self->done = true;
}

TEST_F(DestroyTest, DestroyFromTheBridgesOwnCallbackDoesNotDeadlock) {
    use_catalogue();
    sp_bridge* bridge = connected_bridge();
    forget(bridge);
    SelfDestroy self;
    self.bridge = bridge;
    sp_set_state_callback(bridge, destroy_own_bridge, &self);
    char error[512] = {};
    const int32_t played = sp_play_track(bridge, "spotify:track:t01", error, sizeof error);
    self.play_returned = true;
    ASSERT_EQ(played, 0) << error;
    ASSERT_TRUE(wait_until([&] { return self.done.load(); }));
    EXPECT_EQ(dusklet_control_live_bridges(), 0);
    std::this_thread::sleep_for(30ms);  // the thread ends once the callback has returned
    EXPECT_EQ(self.calls.load(), 1);
    expect_faults({"sp_bridge_destroy: called from one of the bridge's own callbacks"});
}

}  // namespace
}  // namespace dusklet_test
