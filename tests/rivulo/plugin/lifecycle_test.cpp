// The plug-in's life: its descriptor before init and after shutdown, the
// library itself in the host, service log lines from worker threads, and a
// shutdown while a music-streaming search is still inside the bridge.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "dusklet/dusklet_control.h"
#include "rivulo/model/service_log.h"
#include "rivulo/plugin/gl_entry_points.h"
#include "rivulo/search/search_request.h"
#include "tests/rivulo/plugin/plugin_fixture.h"
#include "tests/support/wait_until.h"

namespace rivulo_plugin_test {
namespace {

using namespace kelvane::devhost;
using namespace kelvane::plugin::rivulo;
using kelvane::test_support::wait_until;

class LifecycleTest : public RivuloPluginTest {};

// No plug-in is started here, so every entry point must answer from the descriptor alone.
TEST(DescriptorTest, EntriesAnswerAtOnceWithoutThePluginObject) {
    const PluginDescriptor* d = rivulo_descriptor();
    ASSERT_NE(d, nullptr);
    PluginInfo info;
    // Zeroed first, so the string checks below can only pass if get_info filled the fields itself.
    std::memset(&info, 0, sizeof info);
    EXPECT_EQ(d->get_info(&info), &info);
    EXPECT_EQ(info.api_version, 16u);
    EXPECT_STREQ(info.name, "rivulo");
    EXPECT_STREQ(info.version, "0.1.0");
    EXPECT_STREQ(info.description, "Rivulo with yt-dlp resolver");
    // A null host is never touched: each entry returns before looking at it.
    EXPECT_EQ(d->create_panel(nullptr), -1);
    EXPECT_EQ(d->save_state(nullptr, 1), nullptr);
    d->load_state(nullptr, 1, "{}");
    d->on_frame(nullptr, 0.016);
    d->shutdown(nullptr);
    EXPECT_EQ(d->init(nullptr), -1);
}

// After shutdown, calls to the descriptor must neither crash nor log. The unchanged log size shows
// that even a second shutdown writes nothing.
TEST_F(LifecycleTest, AfterShutdownTheDescriptorAnswersAtOnceAndASecondShutdownDoesNothing) {
    start();
    ASSERT_NE(object(), nullptr);
    host().roster().shutdown(plugin());
    EXPECT_EQ(object(), nullptr);
    EXPECT_EQ(rivulo_log().back(), "INFO Plugin shut down");
    const PluginDescriptor* d = rivulo_descriptor();
    const size_t lines = rivulo_log().size();
    EXPECT_EQ(d->create_panel(nullptr), -1);
    EXPECT_EQ(d->save_state(nullptr, 0), nullptr);
    d->load_state(nullptr, 0, "{}");
    d->on_frame(nullptr, 0.016);
    d->shutdown(nullptr);
    EXPECT_EQ(rivulo_log().size(), lines);
}

// Unlike start(), this loads the built library through the host's roster. It runs a command and
// three frames before unloading, and the shutdown line must still be the last one logged.
TEST_F(LifecycleTest, TheLibraryLoadsLogsAndUnloadsWithTheShutDownLineLast) {
    bridge_connects_at_start();
    Plugin& p = load("rivulo.so");
    EXPECT_EQ(p.state(), PluginState::running);
    EXPECT_TRUE(logged("INFO Rivulo initialized"));
    EXPECT_TRUE(logged("INFO Spotify search: bridge provider registered"));
    EXPECT_TRUE(host().calls().run_command("rivulo.credentials_status"));
    host().frames().run(3, 1.0 / 60);
    host().roster().unload(p);
    EXPECT_EQ(rivulo_log().back(), "INFO Plugin shut down");
}

TEST_F(LifecycleTest, InitKeepsWhetherTheGlEntryPointsLoaded) {
    options.gl = true;
    start();
    EXPECT_TRUE(gl_entry_points_loaded());
}

// The flag is set to true beforehand, so the check shows that init clears it when the host has no
// GL context.
TEST_F(LifecycleTest, AHostWithoutGlStillInitialises) {
    set_gl_entry_points_loaded(true);
    start();  // the fixture's host has no GL context
    EXPECT_FALSE(gl_entry_points_loaded());
    EXPECT_TRUE(logged("INFO Rivulo initialized"));
}

// The connection state changes between frames. State 2 yields the lost-connection warning, and the
// later return to state 1 must not register the providers again or add a second notification.
TEST_F(LifecycleTest, ALaterConnectionRegistersTheProvidersOnceAndNotifiesOnce) {
    start();
    EXPECT_EQ(count_lines_with("Spotify search: bridge provider registered"), 0);
    bridge_connects_at_start();
    dusklet_control_set_connection_state(1);
    host().frames().run(1.0 / 60);
    dusklet_control_set_connection_state(2);
    host().frames().run(1.0 / 60);
    dusklet_control_set_connection_state(1);
    host().frames().run(1.0 / 60);
    EXPECT_EQ(count_lines_with("Spotify search: bridge provider registered"), 1);
    EXPECT_EQ(count_lines_with("Spotify browse: provider registered"), 1);
    EXPECT_TRUE(logged("WARN Spotify connection lost (state=2)"));
    const auto notes = host().service<LogBook>().notifications();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].title, "Spotify");
    EXPECT_EQ(notes[0].message, "Connected and ready");
    EXPECT_EQ(notes[0].level, "info");
    EXPECT_EQ(notes[0].duration, 3000);
}

TEST_F(LifecycleTest, AServiceLogLineFromAWorkerThreadReachesTheHostLog) {
    start();
    const ServiceLogger log = make_service_logger(host_object(), kSearchLogPrefix);
    // Level 1 comes out as WARN, with the search prefix put in front of the message.
    std::thread([&] { log(1, "worker says hello"); }).join();
    EXPECT_TRUE(logged("WARN [search] worker says hello"));
}

// 600 three-byte characters make 1800 bytes. After the "ERROR " level text is removed, the message
// must be cut to at most 1023 bytes, and the text after the prefix must be a whole number of
// characters.
TEST_F(LifecycleTest, ALongServiceLineIsCutOnACharacterBoundaryWithinTheLine) {
    start();
    std::string snow;
    for (int i = 0; i < 600; ++i) snow += "\u2744";  // three bytes each
    service_log_sink(host_object(), kArtworkLogPrefix, 2, snow.c_str());
    const std::string line = rivulo_log().back();
    ASSERT_EQ(line.rfind("ERROR [artwork] ", 0), 0u);
    // Skips the six characters of "ERROR " so the size checks cover the prefix and message only.
    const std::string message = line.substr(6);
    EXPECT_LE(message.size(), 1023u);
    EXPECT_GT(message.size(), 1020u);
    EXPECT_EQ((message.size() - std::strlen("[artwork] ")) % 3, 0u);
}

TEST_F(LifecycleTest, ShutdownWithASpotifySearchHeldInTheBridgeWaitsForItThenDestroysTheBridge) {
    bridge_connects_at_start();
    start();
    ASSERT_NE(object()->search_service, nullptr);
    ASSERT_NE(object()->search_service->find_provider(ProviderKind::spotify), nullptr);
    // Held calls of sp_search block inside the bridge until they are released, so the search is
    // still running when shutdown begins.
    dusklet_control_hold("sp_search");
    SearchRequest request;
    request.query = "harbour";
    object()->search_service->start(ProviderKind::spotify, request, "", 1, 1);
    // Waits up to the given time for one held call, so shutdown starts only once the search is
    // really inside the bridge.
    ASSERT_EQ(dusklet_control_wait_held("sp_search", 1, 5000), 1);

    // Lets the held call go once shutdown is under way (the resolver goes just
    // before the search service, which waits for the held search); the call
    // must then find its bridge alive.
    std::thread releaser([this] {
        // The release waits for the resolver's last line. The search is therefore let go only
        // while shutdown is under way and still waiting for it.
        EXPECT_TRUE(wait_until([this] { return logged("INFO [resolver] Resolver destroyed, all workers joined"); }));
        dusklet_control_release("sp_search");
    });
    host().roster().shutdown(plugin());
    releaser.join();
    EXPECT_EQ(rivulo_log().back(), "INFO Plugin shut down");
    // The bridge must be gone once shutdown returns, and the held search must have been its only
    // sp_search call.
    EXPECT_EQ(dusklet_control_live_bridges(), 0);
    EXPECT_EQ(dusklet_control_call_count("sp_search"), 1);
}

}  // namespace
}  // namespace rivulo_plugin_test
