// murmel's export: the skeleton's descriptor over the one ChatApp, which
// drives the real transport.
#include "murmel/plugin/chat_commands.h"
#include "murmel/plugin/murmel_plugin.h"
#include "murmel/transport/discovery/broadcast_address.h"
#include "murmel/transport/session/keepalive_setting.h"
#include "plugin_support/gl_loader.h"
#include "plugin_support/notifier.h"

namespace kelvane::plugin::murmel {

std::unique_ptr<ChatApp> MurmelPlugin::make_resident() {
    return std::make_unique<ChatApp>(&create_lan_transport);
}

int32_t MurmelPlugin::init(HostApi host) {
    if (!kelvane::load_gl()) {
        host.log_error(kLogSource, "Failed to load GL");
        return -1;
    }
    // The real transport reads the same variables when it opens and is made;
    // the user hears about a value it cannot use once, here.
    if (const AnnounceAddress announce = announce_address_from_environment(); !announce.warning.empty()) {
        (void)host.log_warn(kLogSource, announce.warning.c_str());  // a host without a log has nowhere to say it
        // Where peers are looked for decides whom this device finds: said
        // where the person looks, with the way to mend it.
        const std::string shown = announce.warning + ". To announce elsewhere, set " + kBroadcastAddressVariable +
                                  " to an IPv4 address (127.255.255.255 keeps announces on this machine), or unset it";
        Notifier(host, "Murmel", NoticeDurations{}).tell(shown, NoticeLevel::warn, 10);
    }
    if (const KeepAliveSetting keepalive = keepalive_from_environment(); !keepalive.warning.empty()) {
        (void)host.log_warn(kLogSource, keepalive.warning.c_str());
        Notifier(host, "Murmel", NoticeDurations{})
            .tell(keepalive.warning + ". " + keepalive_remedy(), NoticeLevel::warn, 10);
    }
    const int32_t result = PluginObject<ChatApp>::get()->init(host);
    register_chat_commands(host);
    return result;
}

}  // namespace kelvane::plugin::murmel

KELVANE_EXPORT_PLUGIN(kelvane::plugin::murmel::MurmelPlugin)
