// Panels opened through the plug-in: what each entry holds, which panel a
// command or the shared queue acts on, the four drains with their matching
// rules, panels the user closes, and shutdown with panels open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "devhost/user/tree_dump.h"
#include "dusklet/dusklet_control.h"
#include "rivulo/plugin/panel_routing.h"
#include "tests/rivulo/plugin/plugin_fixture.h"
#include "tests/rivulo/support/test_files.h"
#include "tests/support/held_ports.h"
#include "tests/support/param_name.h"
#include "tests/support/wait_until.h"

namespace rivulo_plugin_test {
namespace {

using namespace kelvane::devhost;
using namespace kelvane::plugin::rivulo;
using kelvane::plugin::rivulo::testing::own_children;

class RoutingTest : public RivuloPluginTest {
protected:
    int32_t id(size_t index) { return entry(index).panel->id(); }
    bool has_line(const std::string& prefix) {
        for (const std::string& l : rivulo_log()) {
            if (l.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }
    bool frames_until_line(const std::string& prefix) {
        return frames_until([&] { return has_line(prefix); });
    }
    void close(size_t index) {
        ASSERT_TRUE(host().screen().close_panel(id(index)));
        host().frames().run(1.0 / 60);
    }
};

TEST_F(RoutingTest, EachPanelGetsItsOwnSessionModelAndPane) {
    set_config(R"({"default_quality":"720p","use_browser_cookies":true,"browser_cookie_source":"firefox"})");
    start();
    PanelEntry& a = open_panel();
    PanelEntry& b = open_panel();
    EXPECT_EQ(a.session->session_id(), 1u);
    EXPECT_EQ(b.session->session_id(), 2u);
    EXPECT_EQ(b.search_model->session_id, 2u);
    EXPECT_EQ(b.panel->browse_session_id(), 2u);
    EXPECT_EQ(a.session->quality_policy(), QualityPolicy::p720);
    EXPECT_EQ(a.pane_id, host().service<PanelRegistry>().panel(a.panel->id())->pane);
    EXPECT_NE(a.pane_id, b.pane_id);
    EXPECT_EQ(a.touch_stamp, 0);
    EXPECT_TRUE(logged("INFO Created panel " + std::to_string(b.panel->id()) + " (session 2, pane " +
                       std::to_string(b.pane_id) + ")"));
    const Panel* p = host().service<PanelRegistry>().panel(a.panel->id());
    EXPECT_EQ(p->placement, "right");
    EXPECT_FLOAT_EQ(p->size_fraction, 0.5f);
    EXPECT_EQ(p->title, "Rivulo");
}

TEST_F(RoutingTest, ARefusedOrMissingPanelCreatesNothing) {
    start([](KelvaneHostTable& t) {
        t.create_widget_panel = [](KelvaneHost*, const char*, float, const char*) { return -1; };
    });
    EXPECT_EQ(host().calls().create_panel(plugin()), std::optional<int32_t>(-1));
    EXPECT_EQ(rivulo_log().back(), "ERROR Failed to create panel");
    EXPECT_EQ(object()->next_session_id, 1u);
    EXPECT_EQ(panel_count(), 0u);
}

TEST_F(RoutingTest, AHostWithoutWidgetPanelsSaysSo) {
    start([](KelvaneHostTable& t) { t.create_widget_panel = nullptr; });
    EXPECT_EQ(host().calls().create_panel(plugin()), std::optional<int32_t>(-1));
    EXPECT_EQ(rivulo_log().back(), "ERROR Widget panel API unavailable");
}

TEST_F(RoutingTest, WithoutPanePanelsKeepPaneMinusOne) {
    start([](KelvaneHostTable& t) { t.get_panel_pane = nullptr; });
    EXPECT_EQ(open_panel().pane_id, -1);
}

TEST_F(RoutingTest, TouchesStampTheMostRecentPanelLargest) {
    start();
    open_panel();
    open_panel();
    host().screen().set_focused_panel(id(0));
    host().screen().set_focused_panel(id(1));
    host().screen().set_focused_panel(id(0));
    EXPECT_GT(entry(0).touch_stamp, entry(1).touch_stamp);
    EXPECT_GT(entry(1).touch_stamp, 0);
}

// Which entry (by index) each rule picks; -1 for none.
struct SelectionCase {
    const char* what;
    bool host_tells_focus;
    std::function<void(Host&, const std::vector<int32_t>&)> arrange;  // gets the panel ids
    int panel;
    int search_model;
    int session;
};

class SelectionTest : public RoutingTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionTest, Picks) {
    const SelectionCase& c = GetParam();
    if (c.host_tells_focus) {
        start();
    } else {
        start([](KelvaneHostTable& t) { t.is_panel_focused = nullptr; });
    }
    open_panel();
    open_panel();
    std::vector<int32_t> ids = {id(0), id(1)};
    c.arrange(host(), ids);
    RivuloPlugin& p = *object();
    auto index_of = [&](auto* found, auto member) {
        for (size_t i = 0; i < p.panels.size(); ++i) {
            if (found != nullptr && (p.panels[i].get()->*member).get() == found) return static_cast<int>(i);
        }
        return -1;
    };
    EXPECT_EQ(index_of(p.active_panel(), &PanelEntry::panel), c.panel) << c.what;
    EXPECT_EQ(index_of(p.active_search_model(), &PanelEntry::search_model), c.search_model) << c.what;
    EXPECT_EQ(index_of(p.active_session(), &PanelEntry::session), c.session) << c.what;
}

void unfocus(Host& h) {
    h.screen().set_focused_panel(-1);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SelectionTest,
    ::testing::Values(
        SelectionCase{"two untouched panels, host cannot tell focus", false, [](Host&, const auto&) {}, 0, 0, 1},
        SelectionCase{"two untouched panels, none focused", true, [](Host& h, const auto&) { unfocus(h); }, 0, 0, 1},
        SelectionCase{"the second focused", true,
                      [](Host& h, const auto& ids) { h.screen().set_focused_panel(ids[1]); }, 1, 1, 1},
        SelectionCase{"the first focused", true, [](Host& h, const auto& ids) { h.screen().set_focused_panel(ids[0]); },
                      0, 0, 0},
        SelectionCase{"the second touched, then no focus", true,
                      [](Host& h, const auto& ids) {
                          h.screen().set_focused_panel(ids[1]);
                          unfocus(h);
                      },
                      1, 1, 1},
        SelectionCase{"the first touched after the second, then no focus", true,
                      [](Host& h, const auto& ids) {
                          h.screen().set_focused_panel(ids[1]);
                          h.screen().set_focused_panel(ids[0]);
                          unfocus(h);
                      },
                      0, 0, 1},
        SelectionCase{"the newest closed", true,
                      [](Host& h, const auto& ids) {
                          h.screen().close_panel(ids[1]);
                          h.frames().run(1.0 / 60);
                      },
                      0, 0, 0},
        SelectionCase{"both closed", true,
                      [](Host& h, const auto& ids) {
                          h.screen().close_panel(ids[0]);
                          h.screen().close_panel(ids[1]);
                          h.frames().run(1.0 / 60);
                      },
                      -1, -1, -1}),
    [](const ::testing::TestParamInfo<SelectionCase>& param) {
        return kelvane::test_support::param_name(param.param.what);
    });

TEST_F(RoutingTest, APanelClosedByTheUserGoesInThatFrameAndItsLateResolveIsDropped) {
    ytdlp_plays_test_media();
    start();
    open_panel();
    PanelEntry& second = open_panel();
    second.session->open_url("https://media.test/hold/tone.m4a");
    const int32_t closed = second.panel->id();
    ASSERT_TRUE(host().screen().close_panel(closed));
    host().frames().run(1.0 / 60);
    ASSERT_EQ(panel_count(), 1u);
    EXPECT_EQ(entry(0).session->session_id(), 1u);
    release_resolves();
    EXPECT_TRUE(frames_until_line("INFO [resolver] Dropping completion for destroyed session 2"));
}

TEST_F(RoutingTest, AStaleResolveIsDroppedAndTheNewAddressStillPlays) {
    ytdlp_plays_test_media();
    start();
    PanelEntry& e = open_panel();
    e.session->open_url("https://media.test/hold/pattern.mp4");
    const uint64_t old_generation = e.session->generation();
    e.session->open_url("https://media.test/tone.m4a");
    const uint64_t current = e.session->generation();
    ASSERT_NE(old_generation, current);
    EXPECT_TRUE(frames_until([&] { return e.session->state() == PlaybackState::playing; }));
    EXPECT_EQ(e.session->url(), "https://media.test/tone.m4a");
    release_resolves();
    EXPECT_TRUE(frames_until_line("INFO [resolver] Dropping stale completion: session 1 gen " +
                                  std::to_string(old_generation) + " (current " + std::to_string(current) + ")"));
    EXPECT_EQ(e.session->url(), "https://media.test/tone.m4a");
}

TEST_F(RoutingTest, AResolveIsAppliedBeforeItsSessionTicksAndItsPanelRedraws) {
    ytdlp_plays_test_media();
    start();
    PanelEntry& e = open_panel();
    host().frames().run(1.0 / 60);
    const WidgetHandle media_state = find_by_text(host(), "No media playing", WidgetKind::label);
    ASSERT_NE(media_state, 0u);
    // Held until the frame has shown the resolve under way, then it fails.
    e.session->open_url("https://media.test/hold/fail/x");
    host().frames().run(1.0 / 60);
    ASSERT_EQ(host().service<WidgetTree>().find(media_state)->text, "Resolving media...");
    release_resolves();
    // The frame that takes the answer shows it: drains come before the panels draw.
    ASSERT_TRUE(frames_until([&] { return e.session->state() != PlaybackState::resolving; }));
    EXPECT_NE(host().service<WidgetTree>().find(media_state)->text, "Resolving media...");
    EXPECT_TRUE(resolve_failed_once());
}

TEST_F(RoutingTest, SearchAndBrowseCompletionsMatchTheirSessionAndGeneration) {
    start();
    PanelEntry& a = open_panel();
    PanelEntry& b = open_panel();
    SearchRequest request;
    request.query = "x";
    // No provider of that kind: each start still answers, failed.
    object()->search_service->start(ProviderKind::twitch, request, "", 77, 1);
    object()->search_service->start(ProviderKind::twitch, request, "", 2, b.search_model->generation + 5);
    EXPECT_TRUE(frames_until_line("INFO [search] Dropping completion for destroyed session 77"));
    EXPECT_TRUE(frames_until_line("INFO [search] Dropping stale completion: session 2 gen " +
                                  std::to_string(b.search_model->generation + 5) + " (current " +
                                  std::to_string(b.search_model->generation) + ")"));

    // A search of the current generation reaches its model, with the failure logged.
    object()->search_service->start(ProviderKind::twitch, request, "", 1, a.search_model->generation);
    EXPECT_TRUE(frames_until([&] { return a.search_model->state == SearchState::error; }));
    EXPECT_TRUE(has_line("WARN [search] "));
    EXPECT_NE(b.search_model->state, SearchState::error);

    object()->browse_service->start_root(ProviderKind::twitch, 2, 1);
    const int32_t b_id = b.panel->id();
    ASSERT_TRUE(host().screen().close_panel(b_id));
    host().frames().run(1.0 / 60);
    ASSERT_EQ(panel_count(), 1u);
    object()->browse_service->start_root(ProviderKind::twitch, 2, 2);
    EXPECT_TRUE(frames_until_line("INFO [browse] Dropping completion for destroyed session 2"));
    object()->search_service->start(ProviderKind::twitch, request, "", 2, 1);
    EXPECT_TRUE(frames_until_line("INFO [search] Dropping completion for destroyed session 2"));
}

TEST_F(RoutingTest, ALibraryNotConnectedIsSaidInEverySidebarLoggedOnceAndAskedForAgainOnConnection) {
    start();
    PanelEntry& a = open_panel();
    PanelEntry& b = open_panel();
    auto failed = [](PanelEntry& e) { return !e.panel->browse_model().loading && e.panel->browse_model().has_error; };
    ASSERT_TRUE(frames_until([&] { return failed(a) && failed(b); }));
    // Opened again, a sidebar asks again and hears the same.
    PanelEntry& c = open_panel();
    ASSERT_TRUE(frames_until([&] { return failed(c); }));
    // The sidebar's last line, under the library list.
    auto sidebar_says = [](const std::string& text) {
        return ::testing::HasSubstr("\"" + text + "\" style=3\n      second:");
    };
    for (PanelEntry* e : {&a, &b, &c})
        EXPECT_THAT(dump_panel(host(), e->panel->id()), sidebar_says("Spotify not connected"));
    EXPECT_EQ(count_lines_with("[browse] Spotify: Spotify not connected"), 1);
    EXPECT_EQ(count_lines_with("No browse provider configured"), 0);

    // Once the bridge connects, a sidebar that showed the failure lists the library.
    bridge_connects_at_start();
    dusklet_control_set_connection_state(1);
    ASSERT_TRUE(frames_until([&] { return !a.panel->browse_model().loading && !a.panel->browse_model().has_error; }));
    EXPECT_FALSE(a.panel->browse_model().items.empty());
    EXPECT_THAT(dump_panel(host(), a.panel->id()), sidebar_says("Spotify"));
}

TEST_F(RoutingTest, AnArtworkBatchOfOneFailureMarksEveryOpenPanelDirty) {
    start();
    open_panel();
    open_panel();
    host().frames().run(1.0 / 60);
    ASSERT_FALSE(entry(0).panel->is_dirty());
    ASSERT_FALSE(entry(1).panel->is_dirty());
    RivuloPlugin& p = *object();
    const kelvane::test_support::RefusedTcpPort refused;
    const std::string url = "https://127.0.0.1:" + std::to_string(refused.port()) + "/cover.jpg";
    ASSERT_TRUE(p.artwork_loader->request(url));
    EXPECT_TRUE(kelvane::test_support::wait_until([&] {
        route_artwork_completions(*p.artwork_loader, p.artwork_cache, p.panels);
        return entry(0).panel->is_dirty();
    }));
    EXPECT_TRUE(entry(1).panel->is_dirty());
    EXPECT_EQ(p.artwork_cache.find_image(url), nullptr);
}

TEST_F(RoutingTest, TheQueueMovesOnInThePanelThatStartedTheItemWhileAnotherHasTheFocus) {
    ytdlp_plays_test_media();
    start();
    PanelEntry& a = open_panel();
    PanelEntry& b = open_panel();
    QueueItem first;
    first.uri = "https://media.test/first/tone.m4a";
    first.title = "First";
    QueueItem second = first;
    second.uri = "https://media.test/second/tone.m4a";
    second.title = "Second";
    object()->play_queue.append(first);
    object()->play_queue.append(second);
    a.panel->playback().next();
    host().screen().set_focused_panel(b.panel->id());
    ASSERT_TRUE(frames_until([&] { return a.session->state() == PlaybackState::playing; }, 0.05));
    EXPECT_TRUE(frames_until(
        [&] {
            const QueueItem* current = object()->play_queue.current();
            return current != nullptr && current->uri == second.uri;
        },
        0.05));
    EXPECT_EQ(a.session->url(), second.uri);
    EXPECT_EQ(b.session->state(), PlaybackState::idle);
}

// What the host saw of the shutdown, in order.
std::vector<std::string> g_shutdown_calls;
decltype(KelvaneHostTable::set_panel_key_handler) g_key_handler = nullptr;
decltype(KelvaneHostTable::destroy_panel) g_destroy_panel = nullptr;
decltype(KelvaneHostTable::log_info) g_log_info = nullptr;

TEST_F(RoutingTest, ShutdownReleasesAndDestroysEveryOpenPanelBeforeTheLastLine) {
    g_shutdown_calls.clear();
    ytdlp_plays_test_media();
    start([](KelvaneHostTable& t) {
        g_key_handler = t.set_panel_key_handler;
        g_destroy_panel = t.destroy_panel;
        g_log_info = t.log_info;
        t.set_panel_key_handler = [](KelvaneHost* h, int32_t panel, PanelKeyCallback cb, void* user) {
            if (cb == nullptr) g_shutdown_calls.push_back("unregister " + std::to_string(panel));
            g_key_handler(h, panel, cb, user);
        };
        t.destroy_panel = [](KelvaneHost* h, int32_t panel) {
            g_shutdown_calls.push_back("destroy " + std::to_string(panel));
            g_destroy_panel(h, panel);
        };
        t.log_info = [](KelvaneHost* h, const char* source, const char* message) {
            if (std::string(message) == "Plugin shut down") g_shutdown_calls.push_back("last line");
            g_log_info(h, source, message);
        };
    });
    PanelEntry& a = open_panel();
    open_panel();
    open_panel();
    a.session->open_url("https://media.test/hold/tone.m4a");  // a yt-dlp still running at shutdown
    ASSERT_TRUE(host().screen().close_panel(id(2)));
    host().frames().run(2, 1.0 / 60);
    ASSERT_EQ(panel_count(), 2u);
    const std::vector<int32_t> ids = {id(0), id(1)};
    g_shutdown_calls.clear();
    host().roster().shutdown(plugin());
    EXPECT_EQ(g_shutdown_calls,
              (std::vector<std::string>{"unregister " + std::to_string(ids[0]), "unregister " + std::to_string(ids[1]),
                                        "destroy " + std::to_string(ids[0]), "destroy " + std::to_string(ids[1]),
                                        "last line"}));
    for (int32_t panel : ids) EXPECT_EQ(host().service<PanelRegistry>().panel(panel), nullptr);
    EXPECT_EQ(rivulo_log().back(), "INFO Plugin shut down");
    EXPECT_TRUE(own_children().empty());
}

}  // namespace
}  // namespace rivulo_plugin_test
