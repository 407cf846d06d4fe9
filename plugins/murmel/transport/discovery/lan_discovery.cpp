/*
 * Runs UDP discovery on a non-blocking socket. open binds the port and fixes where announces go.
 * Each tick sends an announce once the interval has passed, reads up to datagrams_per_tick
 * datagrams into the shared buffer, and drops entries that have been silent too long. A new node
 * id gets an entry only through make_room, which caps entries per address and in total and never
 * evicts or counts kept peers. Ages are measured on elapsed_, the sum of tick dt values.
 */
#include "murmel/transport/discovery/lan_discovery.h"

#include <map>
#include <string_view>

#include "murmel/protocol/peer_names.h"
#include "murmel/transport/discovery/broadcast_address.h"
#include "murmel/transport/net/udp_socket.h"

namespace kelvane::plugin::murmel {

LanDiscovery::LanDiscovery(DiscoveryLimits limits, const KeptPeers* kept) : limits_(limits), kept_(kept) {}

bool LanDiscovery::open(uint16_t port, std::string* error) {
    port_ = port;
    socket_ = net::udp_open_broadcast(port, error);
    if (!socket_.valid()) return false;
    // With port 0, the bound port is read back, because announces are sent to port_, the same port
    // the socket listens on.
    if (port == 0) port_ = net::local_port(socket_);
    announce_address_ = announce_address_from_environment().address;
    return true;
}

void LanDiscovery::close() {
    socket_.close();
    peers_.clear();
    announce_timer_ = 0.0;
    elapsed_ = 0.0;
}

void LanDiscovery::tick(double dt, const ChatRuntimeConfig& config, uint16_t tcp_port) {
    announce_timer_ += dt;
    elapsed_ += dt;
    if (announce_timer_ >= limits_.announce_interval) {
        // The timer resets to zero rather than subtracting the interval: with dt 0.5 and an
        // interval of 2.0, an announce goes out every fourth tick.
        announce_timer_ = 0.0;
        send_announce(config, tcp_port);
    }
    receive_announces(config.node_id);
    expire_peers();
}

void LanDiscovery::send_announce(const ChatRuntimeConfig& config, uint16_t tcp_port) {
    if (!socket_.valid() || !announce_address_) return;
    const std::string text = build_announce(config, tcp_port);
    // A longer text would arrive truncated in a receiver's buffer of kMaxAnnounceBytes and be
    // dropped there, so it is not sent.
    if (text.size() > kMaxAnnounceBytes) return;
    // The result is not looked at: the next announce follows anyway.
    static_cast<void>(net::udp_send_to(socket_, *announce_address_, port_, text.data(), text.size()));
}

void LanDiscovery::receive_announces(uint64_t own_node_id) {
    if (!socket_.valid()) return;
    for (int i = 0; i < limits_.datagrams_per_tick; ++i) {
        const net::Datagram datagram = net::udp_receive(socket_, buffer_.data(), buffer_.size());
        if (datagram.status == net::DatagramStatus::none) break;
        // A datagram longer than the buffer is malformed: it is dropped whole,
        // never read as the JSON its first bytes might happen to be.
        if (datagram.status == net::DatagramStatus::truncated) continue;
        accept_datagram(datagram.length, datagram.source_ip, own_node_id);
    }
}

void LanDiscovery::accept_datagram(size_t length, const std::string& source_ip, uint64_t own_node_id) {
    Announce announce;
    const std::string_view text(reinterpret_cast<const char*>(buffer_.data()), length);
    if (!parse_announce(text, announce)) return;
    // Id 0 is refused, and so are this node's own announces heard back on the shared port.
    if (announce.node_id == 0 || announce.node_id == own_node_id) return;

    auto it = peers_.find(announce.node_id);
    if (it == peers_.end()) {
        // Limits apply only to new node ids; a known id refreshes its entry even when it now comes
        // from another IP or port.
        if (!make_room(source_ip, announce.tcp_port)) return;
        it = peers_.emplace(announce.node_id, DiscoveredPeer{}).first;
    }
    DiscoveredPeer& peer = it->second;
    peer.node_id = announce.node_id;
    // The latest announce overwrites every field, including ip and fp.
    peer.name = clean_display_name(announce.name);
    peer.ip = source_ip;
    peer.tcp_port = announce.tcp_port;
    peer.caps = announce.caps;
    peer.last_seen = elapsed_;
    peer.fp = std::move(announce.fp);
}

bool LanDiscovery::make_room(const std::string& ip, uint16_t tcp_port) {
    size_t at_address = 0;
    for (const auto& [node, peer] : peers_) {
        // An address here means IP and TCP port together, so several hosts on one IP with
        // different ports each get their own quota.
        if (peer.ip == ip && peer.tcp_port == tcp_port && !kept(node)) ++at_address;
    }
    if (at_address >= limits_.max_peers_per_address) return false;
    if (peers_.size() < limits_.max_peers) return true;
    // Full: the IP that holds most gives up its oldest entry, unless the
    // newcomer's holds as many, less one (which would only trade places).
    std::map<std::string_view, size_t> per_ip;
    // Eviction, by contrast, weighs each IP across all its ports.
    for (const auto& [node, peer] : peers_) {
        if (!kept(node)) ++per_ip[peer.ip];
    }
    const auto own = per_ip.find(ip);
    const size_t held = own == per_ip.end() ? 0 : own->second;
    std::string_view most;
    size_t most_held = 0;
    for (const auto& [address, count] : per_ip) {
        if (count > most_held) {
            most = address;
            most_held = count;
        }
    }
    // For example, with the table full and IP A holding 10 entries, a newcomer whose IP holds 9 is
    // refused (10 <= 10), while one whose IP holds 8 evicts A's oldest entry.
    if (most_held <= held + 1) return false;
    auto oldest = peers_.end();
    for (auto it = peers_.begin(); it != peers_.end(); ++it) {
        if (it->second.ip != most || kept(it->first)) continue;
        // The oldest entry is the one with the smallest last_seen.
        if (oldest == peers_.end() || it->second.last_seen < oldest->second.last_seen) oldest = it;
    }
    if (oldest == peers_.end()) return false;
    peers_.erase(oldest);
    return true;
}

void LanDiscovery::expire_peers() {
    // The comparison is strict: with a peer_expiry of 8, an entry last seen exactly 8 seconds ago
    // survives this tick.
    std::erase_if(peers_, [&](const auto& entry) { return elapsed_ - entry.second.last_seen > limits_.peer_expiry; });
}

std::vector<PeerInfo> LanDiscovery::snapshot() const {
    std::vector<PeerInfo> list;
    list.reserve(peers_.size());
    for (const auto& [node_id, peer] : peers_) {
        PeerInfo info;
        info.node_id = peer.node_id;
        info.display_name = peer.name;
        info.address = peer.ip;
        // Discovery alone gives the fixed discovered link state, no trust badge and no
        // permissions; only the fingerprint comes from the announce.
        info.link_state = kLinkDiscovered;
        info.caps = peer.caps;
        info.trust_badge = 0;
        info.identity_state = 1;
        info.fingerprint = peer.fp;
        info.has_fingerprint = peer.fp.empty() ? 0 : 1;
        info.permissions = 0;
        list.push_back(std::move(info));
    }
    return list;
}

const DiscoveredPeer* LanDiscovery::find(uint64_t node_id) const {
    auto it = peers_.find(node_id);
    return it == peers_.end() ? nullptr : &it->second;
}

}  // namespace kelvane::plugin::murmel
