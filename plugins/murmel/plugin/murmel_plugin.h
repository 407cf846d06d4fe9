#pragma once
// murmel's binding to the plug-in skeleton: its identity, and its one ChatApp,
// which lives from the loading of the library to its unloading (shutdown
// empties it for the next init). The entries are defined with the library's
// export (plugin_entry.cpp); the commands reach the object through
// object_command<MurmelPlugin, ...>.

#include <cstdint>
#include <memory>

#include "murmel/plugin/chat_app.h"
#include "plugin_support/host_api.h"
#include "plugin_support/plugin_entry.h"

namespace kelvane::plugin::murmel {

struct MurmelPlugin {
    using Object = ChatApp;
    static constexpr PluginIdentity kIdentity = {
        "murmel", "0.4.0", "murmel plugin with conversations and local history", "Kelvane plug-in developers"};
    static constexpr ObjectLifetime kLifetime = ObjectLifetime::load_to_unload;

    static std::unique_ptr<ChatApp> make_resident();
    static int32_t init(HostApi host);
    static void shutdown(HostApi, ChatApp& app) { app.shutdown(); }
    static void on_frame(HostApi, ChatApp& app, double dt) { app.update(dt); }
    static const char* save_state(HostApi, ChatApp& app, int32_t pane) { return app.save_state(pane); }
    static void load_state(HostApi, ChatApp& app, int32_t, const char* text) { app.load_state(text); }
    // 0 whatever happened: a panel the host refuses is simply not there.
    static int32_t create_panel(HostApi, ChatApp& app) {
        app.open_panel();
        return 0;
    }
};

}  // namespace kelvane::plugin::murmel
