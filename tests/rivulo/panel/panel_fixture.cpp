/*
 * Runs the panel tests' plug-in inside the development host with exactly one panel. start() points
 * the file-level globals at the test's setup and a fresh PanelApp, adds kPanelPlugin without
 * initialising it, stores Spotify credentials if needed, then runs init. app_init then builds the
 * services the setup asks for, the playback session and the PlayerPanel. app_on_frame repeats the
 * plug-in's frame order: backend update, routing of completions, session updates, the playback
 * follower, panel updates, then removal of closed panels. TearDown shuts the plug-in down, then
 * fails the test for any panel GL object, dusklet leak or dusklet fault left over. The other
 * helpers find widgets by their built text, run frames and dispatch calls into the plug-in.
 */
#include "tests/rivulo/panel/panel_fixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "devhost/services/desktop.h"
#include "dusklet/dusklet_control.h"
#include "plugin_support/gl_loader.h"
#include "rivulo/model/plugin_log.h"
#include "rivulo/model/service_log.h"
#include "rivulo/plugin/panel_routing.h"
#include "rivulo/plugin/plugin_settings.h"
#include "rivulo/spotify/spotify_browse_provider.h"
#include "rivulo/spotify/spotify_search_provider.h"
#include "tests/support/dusklet_faults.h"
#include "tests/support/wait_until.h"

namespace spotify_test {
// Catalogue text given to dusklet in start() when the setup uses Spotify.
std::string standard_catalogue();
}

namespace rivulo_panel_test {

namespace {

using namespace kelvane::devhost;

// These are globals because the descriptor's entries are plain functions with no user pointer.
// start() sets them and TearDown clears them, so only one fixture can be live at a time.
PanelTest* g_test = nullptr;
PanelSetup* g_setup = nullptr;
PanelApp* g_app = nullptr;

// The same id is given to the session and to the search model.
constexpr uint64_t kSessionId = 1;

int32_t app_init(KelvaneHost* host) {
    PanelApp& app = *g_app;
    const PanelSetup& setup = *g_setup;
    app.host = host;
    // GL is always loaded, but a setup's gl_loaded value overrides the result, for example to
    // pretend no entry points exist.
    const bool loaded = kelvane::load_gl();
    app.gl_loaded = setup.gl_loaded.value_or(loaded);

    if (setup.spotify) {
        app.spotify = std::make_unique<SpotifyBackend>();
        // A failed backend init ends init with -1 before any panel is built.
        if (!app.spotify->init(host)) return -1;
    }
    if (setup.search) {
        app.search_service = std::make_unique<SearchService>(make_service_logger(host, "[search] "));
        // The table-driven YouTube provider is always added; Spotify search is added only when the
        // backend exists.
        app.search_service->add_provider(
            std::make_unique<TableSearchProvider>(ProviderKind::youtube, "YouTube", setup.search_results));
        if (app.spotify)
            app.search_service->add_provider(std::make_unique<SpotifySearchProvider>(app.spotify->bridge()));
    }
    if (setup.browse) {
        app.browse_service = std::make_unique<BrowseService>(make_service_logger(host, "[browse] "));
        auto youtube = std::make_unique<rivulo_testkit::ScriptedBrowseProvider>(ProviderKind::youtube, "YouTube",
                                                                                setup.browse_gates);
        // The scripted provider lists setup.library at its root and setup.containers below it.
        // Listings can be held back by the browse gates, which TearDown opens.
        youtube->root = setup.library;
        youtube->containers = setup.containers;
        app.browse_service->add_provider(std::move(youtube));
        if (app.spotify) app.browse_service->add_provider(std::make_unique<SpotifyBrowseProvider>(app.spotify.get()));
    }
    if (setup.artwork) app.artwork_loader = std::make_unique<ArtworkLoader>(make_service_logger(host, "[artwork] "));
    auto entry = std::make_unique<PanelEntry>();
    entry->session = std::make_unique<PlaybackSession>(host, &app.resolves, kSessionId, app.clock.clock());
    // The search model exists only with search; otherwise the panel is given a null model.
    if (setup.search) entry->search_model = std::make_unique<SearchModel>(app.search_service.get(), kSessionId);

    PanelHooks hooks;
    hooks.gl_loaded = app.gl_loaded;
    hooks.last_playing = &app.last_playing;
    // The plug-in's own configuration writes, recorded on the way.
    hooks.save_master_volume = [](float v) {
        // Each write is recorded for the tests and still passes through to the real save, so the
        // host's settings change as well.
        g_app->saved_volumes.push_back(v);
        save_master_volume(g_app->host, v);
    };
    hooks.save_sidebar_state = [](bool open, const std::string& provider) {
        g_app->saved_sidebars.emplace_back(open, provider);
        save_sidebar_state(g_app->host, open, provider.c_str());
    };
    // The queue is passed only when the setup asks for one; otherwise the panel gets null.
    entry->panel = std::make_unique<PlayerPanel>(
        host, entry->session.get(), entry->search_model.get(), &app.artwork_cache, app.artwork_loader.get(),
        setup.queue ? &app.queue : nullptr, app.spotify.get(), app.browse_service.get(), std::move(hooks));
    PlayerPanel& panel = *entry->panel;
    app.panel_id = panel.id();
    // Callbacks are registered once the panel exists and its id is recorded.
    panel.register_callbacks();
    // The browse cache must be set before set_sidebar and open_root can use it.
    panel.browse_model().cache = &app.browse_cache;
    panel.set_sidebar(setup.sidebar_open, setup.browse_provider);
    if (setup.sidebar_open) panel.browse_model().open_root(app.browse_service.get());
    // Counts interactions in touches, which the focus test checks.
    panel.set_interaction_callback([] { ++g_app->touches; });
    app.panels.push_back(std::move(entry));
    return 0;
}

// The plug-in's frame over its one entry, through the plug-in's own routing.
void app_on_frame(KelvaneHost* host, double dt) {
    PanelApp& app = *g_app;
    ++app.frames;
    const kelvane::Logger log = plugin_logger(host);
    // The backend is updated first, then completions from each service are routed to the panels.
    if (app.spotify) app.spotify->update(host);
    if (app.search_service) route_search_completions(*app.search_service, app.panels, log);
    if (app.browse_service) route_browse_completions(*app.browse_service, app.panels, log, app.browse_failures);
    if (app.artwork_loader) route_artwork_completions(*app.artwork_loader, app.artwork_cache, app.panels);
    // Only open panels' sessions step forward, and they do so before the follower is chosen and
    // before the panels update.
    for (auto& e : app.panels) {
        if (panel_open(*e)) e->session->update(dt);
    }
    if (PanelEntry* follower = playback_follower(app.panels, host, app.last_playing))
        follower->panel->follow_playback();
    for (auto& e : app.panels) {
        if (panel_open(*e)) e->panel->update(dt);
    }
    // Closed entries are dropped at the end of the same frame that saw them closed.
    remove_closed_panels(app.panels);
}

void app_shutdown(KelvaneHost*) {
    PanelApp& app = *g_app;
    for (auto& e : app.panels) {
        // Each panel drops its handlers and GL objects before the entries go. The services are
        // reset only after that, because the panels hold raw pointers to them.
        e->panel->unregister_callbacks();
        e->panel->release_gl();
    }
    app.panels.clear();
    app.search_service.reset();
    app.browse_service.reset();
    app.artwork_loader.reset();
    // The backend is shut down, not reset; the app object still owns it.
    if (app.spotify) app.spotify->shutdown();
}

// Only init, shutdown and frame are provided; every other entry is null.
const PluginDescriptor kPanelPlugin = {app_init, app_shutdown, app_on_frame, nullptr, nullptr, nullptr, nullptr};

}  // namespace

void PanelTest::SetUp() {
    // Dusklet state from any earlier test is cleared, and the image server must already be
    // running.
    dusklet_control_reset();
    ASSERT_TRUE(images.running());
}

void PanelTest::TearDown() {
    browse_gates.open_all();  // no listing is left waiting while the services go
    DevhostTest::TearDown();  // the plug-in shuts down: panel, session, services, backend
    // After shutdown, any surviving PanelRenderer or VideoRenderSurface object is reported with
    // its label and id.
    for (const kelvane::debug::GlObjectRecord& r : alive_panel_gl_objects()) {
        ADD_FAILURE() << "GL object left alive: " << r.label << " " << r.id;
    }
    EXPECT_EQ(dusklet_control_check_leaks(), 0);
    for (const std::string& fault : kelvane::test_support::take_dusklet_faults())
        ADD_FAILURE() << "dusklet fault: " << fault;
    dusklet_control_reset();
    // The globals are cleared so that no later code reaches this test's freed objects.
    g_test = nullptr;
    g_setup = nullptr;
    g_app = nullptr;
}

kelvane::devhost::CanvasImage PanelTest::draw() {
    std::string error;
    std::optional<kelvane::devhost::CanvasImage> image = host().service<Canvases>().draw(canvas(), &error);
    EXPECT_TRUE(image) << error;
    // On a failed draw an empty image is returned after the failed expectation, so callers can
    // still read width and height.
    return image ? *image : kelvane::devhost::CanvasImage{};
}

void PanelTest::lay_out(int width, int height) {
    // Sets the size the canvas is laid out at, which the draw tests' pixel probes rely on.
    host().service<WidgetTree>().find(canvas())->layout_size = std::array<int, 2>{width, height};
}

// Plays the pattern clip, waits in 0.02-second frames for its first picture, then pauses and runs
// one frame so the picture stays fixed. It returns false if no picture ever arrives.
bool PanelTest::show_a_still_video_picture() {
    lay_out(400, 300);
    panel().playback().play_queue_item(item("https://video.example/watch?v=v"));
    resolve_current("pattern.mp4");
    if (!frames_until([&] { return session().video_frame() != nullptr; }, 0.02)) return false;
    session().toggle_pause();
    frame();
    return true;
}

void PanelTest::start() {
    // Each start makes a fresh app and points the globals at this test.
    app_ = std::make_unique<PanelApp>();
    g_test = this;
    g_setup = &setup;
    g_app = app_.get();
    if (setup.spotify) {
        // With a manual clock, Spotify time moves only through spotify_play_for.
        dusklet_control_set_manual_clock(1);
        char error[512] = {};
        ASSERT_EQ(dusklet_control_set_catalogue(spotify_test::standard_catalogue().c_str(), error, sizeof error), 0)
            << error;
    }
    PluginOptions o;
    o.name = "rivulo";
    // The plug-in is added without running init, so credentials can reach the vault before init
    // reads them.
    o.init = false;
    o.adjust_table = setup.adjust;
    std::string error;
    plugin_ = host().roster().add(&kPanelPlugin, o, &error);
    ASSERT_NE(plugin_, nullptr) << error;
    if (setup.spotify) {
        char credentials[4096] = {};
        ASSERT_EQ(dusklet_control_issue_credentials(credentials, sizeof credentials), 0);
        ASSERT_EQ(host().service<Vault>().set("plugin/spotify", "credentials", credentials).code, 1);
    }
    ASSERT_TRUE(host().roster().init(*plugin_));
    // Init must have built the panel.
    ASSERT_NE(app_->panel(), nullptr);
    // The texts the widgets were built with name them from here on.
    for (const Widget* widget : host().service<WidgetTree>().table().records()) {
        // The first widget built with a given text or placeholder owns that name; a later widget
        // with the same text cannot be found through named().
        if (!widget->text.empty() && initial_.count(widget->text) == 0) initial_[widget->text] = widget->handle;
        if (widget->placeholder && initial_.count(*widget->placeholder) == 0) {
            initial_[*widget->placeholder] = widget->handle;
        }
    }
}

void PanelTest::frame(double dt) {
    host().frames().run(dt);
}

bool PanelTest::frames_until(const std::function<bool()>& pred, double dt) {
    return kelvane::test_support::wait_until([&] {
        // Each poll runs one frame before the predicate is checked.
        frame(dt);
        return pred();
    });
}

WidgetHandle PanelTest::named(const std::string& initial_text) {
    auto it = initial_.find(initial_text);
    if (it == initial_.end()) {
        ADD_FAILURE() << "no widget built with \"" << initial_text << "\"";
        // On a miss the failure is recorded and handle 0 is returned.
        return 0;
    }
    return it->second;
}

const Widget& PanelTest::w(WidgetHandle handle) {
    // On a miss a static empty Widget is returned, so callers can still read its fields.
    static const Widget kNone;
    const Widget* found = host().service<WidgetTree>().find(handle);
    if (found == nullptr) {
        ADD_FAILURE() << "no widget " << handle;
        return kNone;
    }
    return *found;
}

WidgetHandle PanelTest::list(int index) {
    std::vector<WidgetHandle> all;  // shown or not, in the order they were made
    for (const Widget* widget : host().service<WidgetTree>().table().records()) {
        if (widget->kind == WidgetKind::list) all.push_back(widget->handle);
    }
    // Handles are sorted so that the index counts lists in the order they were made; an
    // out-of-range index yields 0.
    std::sort(all.begin(), all.end());
    return index >= 0 && static_cast<size_t>(index) < all.size() ? all[static_cast<size_t>(index)] : 0;
}

void PanelTest::spotify_play_for(int ms) {
    // In steps, with host frames between them: the stream takes only what it
    // has room for, and the bridge waits for that room.
    for (int done = 0; done < ms; done += 50) {
        ASSERT_EQ(dusklet_control_advance(50), 0);
        frame(0.05);
    }
}

WidgetHandle PanelTest::search_input() {
    return named("Search videos, tracks, or live...");
}

WidgetHandle PanelTest::canvas() {
    return panel().media_canvas_handle();
}

bool PanelTest::shown(WidgetHandle handle) {
    return host().screen().widget_shown(handle);
}

void PanelTest::in_plugin(const std::function<void()>& fn) {
    // Runs fn through the host's call dispatch for this plug-in under the label "test", as the
    // draw tests do for their GL calls.
    host().calls().dispatch(*plugin_, "test", fn);
}

int32_t PanelTest::press(int32_t key, int32_t mods) {
    const Panel* p = host().service<PanelRegistry>().panel(panel_id());
    // With no panel or no key handler the result is 0, as for a key that was not taken.
    if (p == nullptr || !p->key_handler) return 0;
    int32_t result = 0;
    host().calls().dispatch(*plugin_, "key handler", [&] {
        result = p->key_handler.fn(rivulo_host(), panel_id(), key, 0, 1, mods, p->key_handler.user);
    });
    return result;
}

void PanelTest::resolve_current(const std::string& file, const std::string& tall_file) {
    ResolveResult r = kelvane::plugin::rivulo::testing::two_variant_result();
    // The result's variants are replaced by one local 120p variant, plus a 1000p variant when
    // tall_file is given; the first is the default.
    r.variants = {kelvane::plugin::rivulo::testing::local_variant(file, "120p", 120)};
    if (!tall_file.empty())
        r.variants.push_back(kelvane::plugin::rivulo::testing::local_variant(tall_file, "1000p", 1000));
    r.default_variant = 0;
    session().on_resolved(r);
    // The stream opens on its worker; a session step of no time takes it in
    // once it has, as the next frame would.
    kelvane::test_support::wait_or_fail(
        [&] {
            session().update(0);
            return session().state() != PlaybackState::opening;
        },
        "the resolved stream to open or fail");
}

std::vector<std::string> PanelTest::rivulo_log() {
    std::vector<std::string> out;
    for (const LogLine& l : host().service<LogBook>().lines()) {
        // Only lines from the "rivulo" source are kept, each prefixed with its level marker.
        if (l.source == "rivulo") out.push_back(std::string(level_marker(l.level)) + " " + l.message);
    }
    return out;
}

std::vector<kelvane::debug::GlObjectRecord> PanelTest::alive_panel_gl_objects() const {
    std::vector<kelvane::debug::GlObjectRecord> out;
    for (const kelvane::debug::GlObjectRecord& r : kelvane::debug::GlObjectRegistry::instance().alive()) {
        // Only objects owned by the panel's renderer or its video surface are kept.
        if (r.owner_name == "PanelRenderer" || r.owner_name == "VideoRenderSurface") out.push_back(r);
    }
    return out;
}

QueueItem PanelTest::item(const std::string& uri, ProviderKind kind, const std::string& title) {
    QueueItem q;
    q.kind = kind;
    q.uri = uri;
    // The title defaults to the uri.
    q.title = title.empty() ? uri : title;
    return q;
}

}  // namespace rivulo_panel_test
