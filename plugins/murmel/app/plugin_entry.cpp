// murmel's descriptor: every entry forwards to the one ChatApp, which lives
// from the loading of the library to its unloading.
#include <memory>

#include "murmel/app/chat_app.h"
#include "plugin_support/gl_loader.h"
#include "plugin_support/plugin_entry.h"

namespace kelvane::plugin::murmel {

// The skeleton's binding: the ChatApp is resident, so a shutdown leaves it
// for the next init.
struct MurmelPlugin {
    using Object = ChatApp;
    static constexpr PluginIdentity kIdentity = kMurmelIdentity;
    static constexpr ObjectLifetime kLifetime = ObjectLifetime::load_to_unload;

    static std::unique_ptr<ChatApp> make_resident() { return std::make_unique<ChatApp>(&create_lan_transport); }

    static int32_t init(HostApi host) {
        if (!kelvane::load_gl()) {
            host.log_error(kLogSource, "Failed to load GL");
            return -1;
        }
        return PluginObject<ChatApp>::get()->init(host.raw());
    }
    static void shutdown(HostApi host, ChatApp& app) { app.shutdown(host.raw()); }
    static void on_frame(HostApi host, ChatApp& app, double dt) { app.update(host.raw(), dt); }
    static const char* save_state(HostApi host, ChatApp& app, int32_t pane) { return app.save_state(host.raw(), pane); }
    static void load_state(HostApi host, ChatApp& app, int32_t pane, const char* text) {
        app.load_state(host.raw(), pane, text);
    }
    static int32_t create_panel(HostApi host, ChatApp& app) { return app.create_panel(host.raw()); }
};

}  // namespace kelvane::plugin::murmel

KELVANE_EXPORT_PLUGIN(kelvane::plugin::murmel::MurmelPlugin)
