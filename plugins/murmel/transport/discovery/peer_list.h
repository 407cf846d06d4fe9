#pragma once
// The peer list the application is handed: this node first, then every
// discovered peer with its link state; a connected one named and identified
// as its handshake proved, whatever anybody announces.

#include <vector>

#include "murmel/protocol/chat_records.h"
#include "murmel/transport/discovery/lan_discovery.h"
#include "murmel/transport/session/session_manager.h"

namespace kelvane::plugin::murmel {

std::vector<PeerInfo> peer_list(const LanDiscovery& discovery, const SessionManager& sessions,
                                const ChatRuntimeConfig& config);

}  // namespace kelvane::plugin::murmel
