#pragma once
// A lumetta plug-in running in the test's own process inside the development
// host, with a terminal pane to put its effects on.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devhost/host_fixture.h"
#include "devhost/services/pane_effects.h"
#include "lumetta/plugin/fx_plugin_state.h"
#include "lumetta/plugin/lumetta_plugin.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace kelvane::plugin::lumetta::testing {

using devhost::HostEffect;
using devhost::PaneEffects;
using devhost::PaneImage;
using devhost::Plugin;
using devhost::PluginOptions;
using devhost::RenderOptions;
using devhost::TargetFormat;

using Picture = std::function<std::array<uint8_t, 4>(int x, int y)>;

// The plug-in's descriptor, as the skeleton makes it from its binding.
inline const PluginDescriptor& lumetta_descriptor() {
    return PluginEntry<LumettaPlugin>::descriptor();
}

class LumettaTest : public devhost::testing::DevhostTest {
protected:
    // Adds the plug-in (init runs unless the options say otherwise).
    Plugin& start(PluginOptions plugin_options = {});
    Plugin& plugin() { return *plugin_; }
    KelvaneHost* plugin_host() { return plugin_->host_object(); }
    PaneEffects& fx() { return host().service<PaneEffects>(); }

    // The lines the plug-in logged, "INFO text", "WARN text" or "ERROR text".
    std::vector<std::string> log_lines();
    // The plug-in's toasts, "info 2 text" (level, duration, text), all titled "Lumetta".
    std::vector<std::string> toasts();
    // Starts the plug-in with its shader folder set to `folder`.
    Plugin& start_with_folder(const std::string& folder);
    // Frames of `seconds` each (the hot-reload poll runs in them).
    void frames(int count, double seconds) { host().frames().run(count, seconds); }

    // A pane of the size with `picture` on `layer` (and nothing elsewhere).
    int32_t pane_with(int width, int height, int32_t layer, const Picture& picture);
    // The plug-in's entry of that name (fails the test when there is none).
    const EffectEntry& entry(const std::string& name);
    HostEffect& host_effect(const std::string& name);
    // Attaches the named effect to the pane on its own layer, as the plug-in does.
    void apply(const std::string& name, int32_t pane);
    void set_param(const std::string& effect, const char* uniform, float value);
    PaneImage render(int32_t pane, int32_t layer, TargetFormat format = TargetFormat::rgba8);
    // The effect names of the list, in order.
    std::vector<std::string> effect_names();

    // The application-data folder the plug-in is given, the test's own: it
    // looks for shader files there when no folder is configured.
    const std::string& app_data_dir() const { return app_data_.path(); }

private:
    test_support::TempDir app_data_{"lumetta-appdata"};
    test_support::ScopedEnv app_data_env_{"APPDATA", app_data_.path().c_str()};
    Plugin* plugin_ = nullptr;
};

}  // namespace kelvane::plugin::lumetta::testing
