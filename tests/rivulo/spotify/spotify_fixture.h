#pragma once
// The music-streaming backend and providers inside the development host, on
// the dusklet stand-in: a fresh stand-in and host per test, an in-process
// plug-in named "rivulo" whose host table a test may trim, and at the end no
// fault of the host or the stand-in and no set or bridge left behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devhost/host_fixture.h"
#include "devhost/services/audio_streams.h"
#include "dusklet/dusklet.h"
#include "dusklet/dusklet_control.h"
#include "rivulo/spotify/spotify_backend.h"

namespace kelvane::plugin::rivulo {

// Reaches what the bridge's threads see, for the callback's edge cases.
class SpotifyBackendTestAccess {
public:
    static void set_stopping(SpotifyBackend& backend) { backend.stopping_.store(true); }
};

}  // namespace kelvane::plugin::rivulo

namespace spotify_test {

using kelvane::plugin::rivulo::SpotifyBackend;

// The catalogue most tests use (see spotify_fixture.cpp): 60 tracks match
// "harbour", 59 match "ferry"; 120 liked tracks; the library holds every
// "harbour" track; "badge" finds tracks of 61000, 999 and no milliseconds, an
// album, an artist and a playlist; playlists "Twelve" (12 tracks) and one
// without a name (3 tracks).
std::string standard_catalogue();

class SpotifyTest : public kelvane::devhost::testing::DevhostTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The "rivulo" plug-in's host object, made on first use with `adjust`
    // applied to its table (later calls ignore `adjust`).
    KelvaneHost* rivulo_host(const kelvane::devhost::TableAdjust& adjust = {});
    kelvane::devhost::Plugin& rivulo_plugin();

    void use_catalogue(const std::string& json = standard_catalogue());
    std::string issued_credentials();
    void store_credentials(const std::string& text);

    // A backend owned by the fixture and shut down before the host goes.
    SpotifyBackend& new_backend();
    // A backend that logged in with stored credentials (and the catalogue loaded).
    SpotifyBackend& connected_backend();

    // "INFO text", "WARN text" or "ERROR text" for every line with source "rivulo".
    std::vector<std::string> rivulo_log();
    std::vector<kelvane::devhost::Notification> notifications();
    kelvane::devhost::AudioStreams& streams() { return host().service<kelvane::devhost::AudioStreams>(); }
    // The plug-in's one audio stream (fails the test when there is not exactly one).
    std::shared_ptr<kelvane::devhost::AudioStream> the_stream();

    // Each stand-in fault as "function: message", forgetting them.
    static std::vector<std::string> take_bridge_faults();

private:
    KelvaneHost* host_object_ = nullptr;
    kelvane::devhost::Plugin* plugin_ = nullptr;
    std::vector<std::unique_ptr<SpotifyBackend>> backends_;
};

}  // namespace spotify_test
