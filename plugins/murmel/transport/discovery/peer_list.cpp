#include "murmel/transport/discovery/peer_list.h"

#include <string>
#include <utility>

namespace kelvane::plugin::murmel {

std::vector<PeerInfo> peer_list(const LanDiscovery& discovery, const SessionManager& sessions,
                                const ChatRuntimeConfig& config) {
    std::vector<PeerInfo> list = discovery.snapshot();
    for (PeerInfo& info : list) {
        if (sessions.is_established(info.node_id)) {
            info.link_state = kLinkConnected;
            // Anybody may announce this node id with any name; the session's
            // name is the one its handshake proved.
            info.display_name = sessions.peer_name(info.node_id);
            const std::string announced = sessions.announced_fingerprint(info.node_id);
            if (!announced.empty()) {
                info.fingerprint = announced;
                info.has_fingerprint = 1;
            }
            info.identity_state = 3;
            info.verified_fingerprint = sessions.verified_fingerprint(info.node_id);
            info.public_key_hex = sessions.peer_public_key_hex(info.node_id);
        } else if (sessions.has_session(info.node_id)) {
            info.link_state = kLinkConnecting;
            info.identity_state = 1;
        } else {
            info.link_state = kLinkDiscovered;
        }
    }
    PeerInfo self;
    self.node_id = config.node_id;
    self.display_name = config.username;
    self.address = "local";
    self.link_state = kLinkSelf;
    self.caps = 0;
    self.trust_badge = 1;
    self.identity_state = config.fingerprint.empty() ? 0 : 3;
    self.fingerprint = config.fingerprint;
    self.has_fingerprint = config.fingerprint.empty() ? 0 : 1;
    list.insert(list.begin(), std::move(self));
    return list;
}

}  // namespace kelvane::plugin::murmel
