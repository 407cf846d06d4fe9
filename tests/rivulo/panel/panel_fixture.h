#pragma once
// One PlayerPanel inside the development host over real parts: an
// in-process "rivulo" whose frame runs the plug-in's own routing for one
// panel entry (the backend's tick, the search, browse and artwork drains, the
// session's step, following, the panel's update, removal once closed), a
// session whose resolves the test answers with local
// media, search and browse on scripted providers, the music-streaming backend
// on the dusklet stand-in, covers from a local image server, and the queue.
// At the end no host or stand-in fault and no GL object of the panel alive.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debug/gl_object_registry.h"
#include "devhost/host_fixture.h"
#include "devhost/services/canvas_image.h"
#include "rivulo/artwork/artwork_cache.h"
#include "rivulo/artwork/artwork_loader.h"
#include "rivulo/panel/player_panel.h"
#include "rivulo/plugin/panel_entry.h"
#include "rivulo/plugin/panel_routing.h"
#include "rivulo/search/browse_cache.h"
#include "rivulo/search/browse_service.h"
#include "rivulo/search/search_model.h"
#include "rivulo/search/search_provider.h"
#include "rivulo/search/search_service.h"
#include "rivulo/session/playback_session.h"
#include "rivulo/spotify/spotify_backend.h"
#include "tests/rivulo/session/session_fixture.h"
#include "tests/rivulo/support/image_servers.h"
#include "tests/rivulo/support/scripted_browse_provider.h"
#include "tests/rivulo/support/test_images.h"

namespace rivulo_panel_test {

using kelvane::devhost::Desktop;

using namespace kelvane::plugin::rivulo;

// A search provider answering every query with the results a test gave it.
class TableSearchProvider : public SearchProvider {
public:
    TableSearchProvider(ProviderKind kind, const char* name, std::vector<SearchResult> results)
        : kind_(kind), name_(name), results_(std::move(results)) {}
    ProviderKind kind() const override { return kind_; }
    const char* name() const override { return name_; }
    bool search(const SearchRequest&, const std::string&, const std::atomic<bool>*, SearchPage& page,
                SearchError&) override {
        page.results = results_;
        return true;
    }

private:
    ProviderKind kind_;
    const char* name_;
    std::vector<SearchResult> results_;
};

// What a test chooses before start().
struct PanelSetup {
    bool spotify = false;  // a backend logged in on the stand-in
    bool search = true;    // search service and model
    bool browse = true;    // browse service with a YouTube library
    bool queue = true;
    bool artwork = true;  // loader on the local image server
    bool sidebar_open = true;
    std::string browse_provider = "YouTube";
    std::optional<bool> gl_loaded;  // default: what the GL loader said
    kelvane::devhost::TableAdjust adjust;
    std::vector<SearchResult> search_results;
    std::vector<BrowseItem> library;  // YouTube top level
    std::map<std::string, BrowseListing> containers;
    // When set, each YouTube listing waits at the gate of its container id
    // ("root" for the top level) until the test opens it.
    rivulo_testkit::Gates* browse_gates = nullptr;
};

// Everything the in-process plug-in owns.
struct PanelApp {
    KelvaneHost* host = nullptr;
    bool gl_loaded = false;
    kelvane::plugin::rivulo::testing::RecordingResolveService resolves;
    // The session's clock (retry deadlines, expiry): it moves only when a test moves it.
    kelvane::plugin::rivulo::testing::FakeClock clock;
    std::unique_ptr<SpotifyBackend> spotify;
    std::unique_ptr<SearchService> search_service;
    std::unique_ptr<BrowseService> browse_service;
    BrowseCache browse_cache;
    ArtworkCache artwork_cache;
    std::unique_ptr<ArtworkLoader> artwork_loader;
    PlayQueue queue;
    LastPlayingPanel last_playing;
    // The panel under test as the plug-in holds it; empty once the host closed it.
    PanelList panels;
    BrowseFailureLog browse_failures;
    int32_t panel_id = -1;
    std::vector<float> saved_volumes;
    std::vector<std::pair<bool, std::string>> saved_sidebars;
    int touches = 0;
    int frames = 0;

    PanelEntry* entry() const { return panels.empty() ? nullptr : panels.front().get(); }
    PlayerPanel* panel() const { return entry() != nullptr ? entry()->panel.get() : nullptr; }
    PlaybackSession* session() const { return entry() != nullptr ? entry()->session.get() : nullptr; }
    SearchModel* search_model() const { return entry() != nullptr ? entry()->search_model.get() : nullptr; }
};

class PanelTest : public kelvane::devhost::testing::DevhostTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the in-process plug-in; its init builds everything in `setup`.
    void start();

    PanelApp& app() { return *app_; }
    PlayerPanel& panel() { return *app_->panel(); }
    PlaybackSession& session() { return *app_->session(); }
    PlayQueue& queue() { return app_->queue; }
    int32_t panel_id() const { return app_->panel_id; }
    KelvaneHost* rivulo_host() const { return app_->host; }

    // One host frame of `dt` seconds (the plug-in's frame, then the canvases).
    void frame(double dt = 1.0 / 60);
    // Frames of `dt` until `pred` holds; false once the generous real-time
    // deadline passes. However many frames it takes: what `pred` waits for may
    // come from other threads (decoder, HTTP, resolver), which a loaded
    // machine slows down.
    bool frames_until(const std::function<bool()>& pred, double dt = 1.0 / 60);

    // A widget by the text it was built with ("Rivulo", "Idle", "Prev"...),
    // found once the panel is built; fails the test when there is none.
    WidgetHandle named(const std::string& initial_text);
    const kelvane::devhost::Widget& w(WidgetHandle handle);
    std::string text(const std::string& initial_text) { return w(named(initial_text)).text; }
    WidgetHandle list(int index);  // 0 library, 1 browse, 2 results, 3 queue
    WidgetHandle search_input();
    WidgetHandle canvas();
    bool shown(WidgetHandle handle);  // visible in the open panel
    // The media canvas read back as the host draws it; the canvas laid out at a size.
    kelvane::devhost::CanvasImage draw();
    void lay_out(int width, int height);
    // On a 400 x 300 canvas, the test pattern video playing and then paused so
    // the picture holds still; false when no frame came.
    bool show_a_still_video_picture();

    // Runs `fn` as a call into the plug-in (the host's GL context current).
    void in_plugin(const std::function<void()>& fn);
    // The stand-in's manual clock moves `ms`, the host's with it.
    void spotify_play_for(int ms);
    int32_t press(int32_t key, int32_t mods = 0);  // through the host; 1 when the panel took it
    // The item resolves to `file` of the test media and the session plays it
    // (its open taken in).
    // With `tall_file`, a second variant claiming 1000p (1080p selects it).
    void resolve_current(const std::string& file = "pattern.mp4", const std::string& tall_file = {});

    // The "rivulo" lines of the host log as "WARN text".
    std::vector<std::string> rivulo_log();
    std::vector<kelvane::debug::GlObjectRecord> alive_panel_gl_objects() const;

public:
    // For table cases outside the fixture's scope.
    PlaybackSession& panel_session() { return session(); }
    PlayerPanel& panel_ref() { return panel(); }
    void desktop_clipboard(const std::string& text) { host().service<Desktop>().set_clipboard(text); }

protected:
    static QueueItem item(const std::string& uri, ProviderKind kind = ProviderKind::youtube,
                          const std::string& title = {});

    PanelSetup setup;
    rivulo_testkit::ImageServers images;
    rivulo_testkit::Gates browse_gates;  // for setup.browse_gates; all open when the test ends

private:
    std::unique_ptr<PanelApp> app_;
    std::map<std::string, WidgetHandle> initial_;
    kelvane::devhost::Plugin* plugin_ = nullptr;
};

}  // namespace rivulo_panel_test
