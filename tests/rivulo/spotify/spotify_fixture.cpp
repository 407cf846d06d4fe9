/*
 * Provides the shared fixture for these tests: it builds the JSON catalogue the bridge serves,
 * registers an in-process plugin named rivulo with the host when first needed, and owns every
 * backend it creates. connected_backend() runs a fixed order: load a catalogue, issue credentials
 * from the bridge, store them in the host's vault, then initialise a new backend. SetUp resets the
 * bridge's control state. TearDown shuts the backends down first, then checks the bridge for leaks
 * and recorded faults before resetting it again.
 */
#include "tests/rivulo/spotify/spotify_fixture.h"
#include "tests/support/dusklet_faults.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace spotify_test {

namespace {

using nlohmann::json;
using namespace kelvane::devhost;

const PluginDescriptor kInProcess = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Pads the number to at least three digits: prefix spotify:track:t with 7 gives
// spotify:track:t007, and with 129 gives spotify:track:t129.
std::string numbered(const char* prefix, int n) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%03d", prefix, n);
    return text;
}

}  // namespace

// Track i, for i from 0 to 129, is named Harbour below 60, Ferry below 119 and Lantern after, and
// lasts 1000 * (i + 1) ms, so t099 runs 100000 ms. The first 120 are liked and the first 60 go in
// the library. The three badge tracks leave fields out: badge2 has no album and badge3 no artist
// or duration.
std::string standard_catalogue() {
    json tracks = json::array();
    json liked = json::array();
    json library = json::array();
    for (int i = 0; i < 130; ++i) {
        const std::string uri = numbered("spotify:track:t", i);
        const char* word = i < 60 ? "Harbour" : i < 119 ? "Ferry" : "Lantern";
        tracks.push_back({{"uri", uri},
                          {"name", std::string(word) + " Song " + std::to_string(i)},
                          {"artist", "The Kelps"},
                          {"album", "Low Tide"},
                          {"art_url", "http://127.0.0.1:9/art/" + std::to_string(i) + ".jpg"},
                          {"duration_ms", 1000 * (i + 1)}});
        if (i < 120) liked.push_back(uri);
        if (i < 60) library.push_back(uri);
    }
    tracks.push_back({{"uri", "spotify:track:badge1"},
                      {"name", "Badge Minute"},
                      {"artist", "Mara Quill"},
                      {"album", "Quiet"},
                      {"duration_ms", 61000}});
    tracks.push_back(
        {{"uri", "spotify:track:badge2"}, {"name", "Badge Blink"}, {"artist", "Mara Quill"}, {"duration_ms", 999}});
    tracks.push_back({{"uri", "spotify:track:badge3"}, {"name", "Badge Silence"}, {"album", "Quiet"}});
    json twelve = json::array();
    for (int i = 0; i < 12; ++i) twelve.push_back(numbered("spotify:track:t", 60 + i));
    json catalogue = {
        {"tracks", tracks},
        {"albums", json::array({{{"uri", "spotify:album:a01"},
                                 {"name", "Badge Album"},
                                 {"artist", "Mara Quill"},
                                 {"tracks", json::array({"spotify:track:badge1", "spotify:track:badge2"})}}})},
        {"artists", json::array({{{"uri", "spotify:artist:r01"}, {"name", "Badge Artist"}}})},
        {"playlists",
         json::array({{{"uri", "spotify:playlist:p01"},
                       {"name", "Twelve"},
                       {"artist", "listener"},
                       {"art_url", "http://127.0.0.1:9/art/twelve.jpg"},
                       {"tracks", twelve}},
                      {{"uri", "spotify:playlist:p02"},
                       {"tracks", json::array({"spotify:track:t000", "spotify:track:t001", "spotify:track:t002"})}},
                      {{"uri", "spotify:playlist:p03"},
                       {"name", "Badge Mix"},
                       {"artist", "listener"},
                       {"tracks", json::array({"spotify:track:badge1"})}}})},
        {"liked", liked},
        {"library", library},
    };
    // The library also lists the album, the artist, the three playlists and the badge tracks,
    // after its 60 numbered tracks.
    for (const char* uri :
         {"spotify:album:a01", "spotify:artist:r01", "spotify:playlist:p01", "spotify:playlist:p02",
          "spotify:playlist:p03", "spotify:track:badge1", "spotify:track:badge2", "spotify:track:badge3"}) {
        catalogue["library"].push_back(uri);
    }
    return catalogue.dump();
}

void SpotifyTest::SetUp() {
    dusklet_control_reset();
    options.gl = false;
}

void SpotifyTest::TearDown() {
    backends_.clear();  // shut down while the host and its streams still exist
    EXPECT_EQ(dusklet_control_check_leaks(), 0);
    // Each fault the bridge recorded during the test becomes a test failure.
    for (const std::string& fault : take_bridge_faults()) ADD_FAILURE() << "dusklet fault: " << fault;
    dusklet_control_reset();
    DevhostTest::TearDown();
}

// The plugin is registered only on the first call, so the table adjustment has effect only then;
// later calls return the same host object and ignore it. A failed registration aborts because no
// later step can run without the host.
KelvaneHost* SpotifyTest::rivulo_host(const TableAdjust& adjust) {
    if (host_object_ == nullptr) {
        PluginOptions o;
        o.name = "rivulo";
        o.adjust_table = adjust;
        std::string error;
        plugin_ = host().roster().add(&kInProcess, o, &error);
        if (plugin_ == nullptr) {
            ADD_FAILURE() << error;
            std::abort();
        }
        host_object_ = plugin_->host_object();
    }
    return host_object_;
}

Plugin& SpotifyTest::rivulo_plugin() {
    rivulo_host();
    return *plugin_;
}

void SpotifyTest::use_catalogue(const std::string& json) {
    char error[512] = {};
    ASSERT_EQ(dusklet_control_set_catalogue(json.c_str(), error, sizeof error), 0) << error;
}

std::string SpotifyTest::issued_credentials() {
    char text[4096] = {};
    EXPECT_EQ(dusklet_control_issue_credentials(text, sizeof text), 0);
    return text;
}

void SpotifyTest::store_credentials(const std::string& text) {
    rivulo_host();
    ASSERT_EQ(host().service<Vault>().set("plugin/spotify", "credentials", text).code, 1);
}

// The fixture keeps ownership, so each backend lives until TearDown shuts it down.
SpotifyBackend& SpotifyTest::new_backend() {
    backends_.push_back(std::make_unique<SpotifyBackend>());
    return *backends_.back();
}

SpotifyBackend& SpotifyTest::connected_backend() {
    use_catalogue();
    store_credentials(issued_credentials());
    SpotifyBackend& backend = new_backend();
    EXPECT_TRUE(backend.init(rivulo_host()));
    EXPECT_TRUE(backend.is_connected());
    return backend;
}

std::vector<std::string> SpotifyTest::rivulo_log() {
    std::vector<std::string> out;
    for (const LogLine& l : host().service<LogBook>().lines()) {
        if (l.source == "rivulo") out.push_back(std::string(level_marker(l.level)) + " " + l.message);
    }
    return out;
}

std::vector<Notification> SpotifyTest::notifications() {
    return host().service<LogBook>().notifications();
}

// Expects exactly one stream for the plugin and returns the first, or null when there is none.
std::shared_ptr<AudioStream> SpotifyTest::the_stream() {
    auto all = streams().streams_of(&rivulo_plugin());
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? nullptr : all.front();
}

std::vector<std::string> SpotifyTest::take_bridge_faults() {
    return kelvane::test_support::take_dusklet_faults();
}

}  // namespace spotify_test
