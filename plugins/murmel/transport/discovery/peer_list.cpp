/*
 * Builds the peer list for the application from discovery's snapshot. For each discovered peer,
 * the session manager decides the link state: a peer with a proof from its handshake is connected,
 * and its name, fingerprints and key come from that proof. A peer with a session but no proof yet
 * is connecting. Any other peer is only discovered. This node is then put at the front, marked as
 * self.
 */
#include "murmel/transport/discovery/peer_list.h"

#include <memory>
#include <string>
#include <utility>

namespace kelvane::plugin::murmel {

std::vector<PeerInfo> peer_list(const LanDiscovery& discovery, const SessionManager& sessions,
                                const ChatRuntimeConfig& config) {
    std::vector<PeerInfo> list = discovery.snapshot();
    for (PeerInfo& info : list) {
        if (const std::shared_ptr<const PeerProof> peer = sessions.peer(info.node_id)) {
            info.link_state = kLinkConnected;
            // Anybody may announce this node id with any name; the session's
            // name is the one its handshake proved.
            info.display_name = peer->name;
            // An empty announced fingerprint leaves whatever fingerprint discovery reported.
            if (!peer->announced_fingerprint.empty()) {
                info.fingerprint = peer->announced_fingerprint;
                info.has_fingerprint = 1;
            }
            info.identity_state = 3;
            info.verified_fingerprint = peer->verified_fingerprint;
            info.public_key_hex = peer->public_key_hex;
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
    // Inserting at begin shifts every discovered entry by one, so index 0 is always this node.
    list.insert(list.begin(), std::move(self));
    return list;
}

}  // namespace kelvane::plugin::murmel
