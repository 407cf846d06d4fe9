#pragma once
// rivulo's plug-in object inside the development host: the plug-in's own descriptor
// loaded in-process as "rivulo" (so a test can reach the plug-in object), a
// fake yt-dlp on the search path unless a test takes it away, the dusklet
// stand-in reset around every test, and at the end no fault of the host or the
// stand-in and no bridge or result set left behind.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devhost/host_fixture.h"
#include "rivulo/plugin/panel_entry.h"
#include "rivulo/plugin/rivulo_entry.h"
#include "rivulo/plugin/rivulo_plugin.h"
#include "tests/rivulo/support/test_files.h"

namespace rivulo_plugin_test {

using kelvane::plugin::rivulo::RivuloPlugin;

// The descriptor the plug-in library exports, loaded in-process.
inline const PluginDescriptor* rivulo_descriptor() {
    return &kelvane::PluginEntry<kelvane::plugin::rivulo::RivuloEntry>::descriptor();
}

class RivuloPluginTest : public kelvane::devhost::testing::DevhostTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Before start(): the "rivulo" section, and what the search path offers.
    void set_config(const std::string& json);
    void without_ytdlp();
    // yt-dlp answers an address ending in "/<file>" with one format playing
    // <file> of the test media; an address holding "hold" first waits for
    // release_resolves() (ten seconds at most), one holding "fail" fails.
    void ytdlp_plays_test_media();
    // yt-dlp runs `body` (a shell script; $url is the address it was given)
    // after answering "--version" as the start-up probe expects.
    void ytdlp_runs(const std::string& body);
    void release_resolves();
    bool resolve_failed_once() const;
    // The music-streaming stand-in: a catalogue and stored credentials, so the
    // bridge connects at start.
    void bridge_connects_at_start();

    // Loads and initialises the plug-in in-process, with `adjust` applied to
    // its host table; fails the test when init does not return 0.
    kelvane::devhost::Plugin& start(const kelvane::devhost::TableAdjust& adjust = {});
    kelvane::devhost::Plugin& plugin() { return *plugin_; }
    KelvaneHost* host_object();
    // The module's plug-in object; null before start() and after shutdown.
    RivuloPlugin* object();

    std::optional<std::string> config();
    // Every line with source "rivulo": "INFO text", "WARN text" or "ERROR text".
    std::vector<std::string> rivulo_log();
    bool logged(const std::string& line);
    // Lines holding `text`, in any level.
    int count_lines_with(const std::string& text);

    bool run(const char* command);

    // Panels through the host as the user opens them; the plug-in's entries.
    kelvane::plugin::rivulo::PanelEntry& open_panel();
    kelvane::plugin::rivulo::PanelEntry& entry(size_t index);
    size_t panel_count();
    // Frames of `dt` until `pred` holds; false once the generous real-time
    // deadline passes. However many frames it takes: what `pred` waits for may
    // come from other threads (decoder, HTTP, resolver), which a loaded
    // machine slows down.
    bool frames_until(const std::function<bool()>& pred, double dt = 1.0 / 60);

    std::string fake_ytdlp_path() const { return ytdlp_path_; }

private:
    kelvane::plugin::rivulo::testing::TempDir bin_;
    kelvane::plugin::rivulo::testing::TempDir empty_;
    std::string ytdlp_path_;
    std::unique_ptr<kelvane::plugin::rivulo::testing::ScopedEnv> path_;
    kelvane::devhost::Plugin* plugin_ = nullptr;
};

// The stand-in's faults as "function: message", forgetting them.
std::vector<std::string> take_bridge_faults();

}  // namespace rivulo_plugin_test
