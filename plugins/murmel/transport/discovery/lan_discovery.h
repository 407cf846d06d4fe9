#pragma once
// Finds other murmel nodes on the local network: every node broadcasts a small
// announce every two seconds and listens on the same UDP port; what it hears
// fills a table of peers that is forgotten after eight seconds of silence.
// Everything happens inside `tick` on a non-blocking socket.
//
// Announces prove nothing and cost nothing, so the table is shared out: one
// address (an IP and the port announced there) holds at most a few entries
// whatever node ids it announces, and when the table is full, a newcomer
// from an address that holds fewer takes the place of the oldest entry of
// the address that holds most. A peer with a verified session, or a trusted
// one (KeptPeers), is never pushed out or counted so.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "murmel/protocol/chat_records.h"
#include "murmel/transport/discovery/announce.h"
#include "murmel/transport/net/socket_handle.h"

namespace kelvane::plugin::murmel {

struct DiscoveredPeer {
    uint64_t node_id = 0;
    std::string name;  // cleaned of control characters
    std::string ip;
    uint16_t tcp_port = 0;
    uint32_t caps = 0;
    double last_seen = 0.0;
    std::string fp;
};

struct DiscoveryLimits {
    double announce_interval = 2.0;
    double peer_expiry = 8.0;  // an entry older than this is dropped
    // Enough to read a flood of a few thousand announces a second at 60
    // frames a second: datagrams left waiting fill the socket's buffer, and
    // a real peer's announce that finds it full is lost.
    int datagrams_per_tick = 64;
    // Peers kept at once. Announces are unauthenticated, so without a bound
    // anyone on the network could grow the table by inventing node ids.
    size_t max_peers = 256;
    // Entries of one address (an IP and the TCP port announced there),
    // besides those kept (KeptPeers): a new node id past them is dropped
    // until one expires. Several murmel hosts on one IP each have a port of
    // their own.
    size_t max_peers_per_address = 4;
};

// Which peers no announce pushes out of the table, and which do not count
// towards their address's entries: those with a verified session, and
// trusted ones. Asked while announces are read.
class KeptPeers {
public:
    virtual bool kept(uint64_t node_id) const = 0;

protected:
    ~KeptPeers() = default;
};

class LanDiscovery {
public:
    // `kept`: none keeps nobody; else it stays valid while the discovery is used.
    explicit LanDiscovery(DiscoveryLimits limits = {}, const KeptPeers* kept = nullptr);

    // Binds 0.0.0.0:port (0: the system picks; `port()` tells which) and reads
    // where announces go (KELVANE_MURMEL_BROADCAST). False when the socket
    // cannot be created or bound, with the reason in `error` when given.
    [[nodiscard]] bool open(uint16_t port, std::string* error = nullptr);
    void tick(double dt, const ChatRuntimeConfig& config, uint16_t tcp_port);
    void close();

    std::vector<PeerInfo> snapshot() const;
    const DiscoveredPeer* find(uint64_t node_id) const;
    bool contains(uint64_t node_id) const { return peers_.count(node_id) != 0; }
    const std::unordered_map<uint64_t, DiscoveredPeer>& peers() const { return peers_; }

    bool is_open() const { return socket_.valid(); }
    uint16_t port() const { return port_; }
    // None until opened.
    std::optional<uint32_t> announce_address() const { return announce_address_; }
    double elapsed() const { return elapsed_; }

private:
    void send_announce(const ChatRuntimeConfig& config, uint16_t tcp_port);
    void receive_announces(uint64_t own_node_id);
    void accept_datagram(size_t length, const std::string& source_ip, uint64_t own_node_id);
    // Whether a new node id announced from `ip` at `tcp_port` gets an entry,
    // making room for it when the table is full.
    bool make_room(const std::string& ip, uint16_t tcp_port);
    bool kept(uint64_t node_id) const { return kept_ != nullptr && kept_->kept(node_id); }
    void expire_peers();

    DiscoveryLimits limits_;
    const KeptPeers* kept_;
    net::SocketHandle socket_;
    uint16_t port_ = 0;
    std::optional<uint32_t> announce_address_;
    double announce_timer_ = 0.0;
    double elapsed_ = 0.0;
    std::unordered_map<uint64_t, DiscoveredPeer> peers_;
    std::array<uint8_t, kMaxAnnounceBytes> buffer_{};
};

}  // namespace kelvane::plugin::murmel
