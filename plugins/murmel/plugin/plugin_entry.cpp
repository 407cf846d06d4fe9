// murmel's export: the skeleton's descriptor over the one ChatApp, which
// drives the real transport.
#include "murmel/plugin/chat_commands.h"
#include "murmel/plugin/murmel_plugin.h"
#include "murmel/transport/broadcast_address.h"
#include "plugin_support/gl_loader.h"

namespace kelvane::plugin::murmel {

std::unique_ptr<ChatApp> MurmelPlugin::make_resident() {
    return std::make_unique<ChatApp>(&create_lan_transport);
}

int32_t MurmelPlugin::init(HostApi host) {
    if (!kelvane::load_gl()) {
        host.log_error(kLogSource, "Failed to load GL");
        return -1;
    }
    // The real transport's discovery reads the same variable when it opens;
    // the user hears about a value it cannot use once, here.
    if (const AnnounceAddress announce = announce_address_from_environment(); !announce.warning.empty()) {
        (void)host.log_warn(kLogSource, announce.warning.c_str());  // a host without a log has nowhere to say it
    }
    const int32_t result = PluginObject<ChatApp>::get()->init(host);
    register_chat_commands(host);
    return result;
}

}  // namespace kelvane::plugin::murmel

KELVANE_EXPORT_PLUGIN(kelvane::plugin::murmel::MurmelPlugin)
