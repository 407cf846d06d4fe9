#pragma once
// The LanTransport the application gets from create_lan_transport. Its header
// is for the transport's own sources, the tests, the test endpoint and the
// benchmarks, which also set the options below.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "murmel/protocol/handshake_signer.h"
#include "murmel/transport/held_frames.h"
#include "murmel/transport/lan_discovery.h"
#include "murmel/transport/lan_transport.h"
#include "murmel/transport/session_manager.h"
#include "murmel/transport/transfer_manager.h"
#include "murmel/transport/unacknowledged_messages.h"

namespace kelvane::plugin::murmel {

// What a deployed transport never changes; tests and the endpoint do.
struct LanTransportOptions {
    uint16_t discovery_port = 43890;
    uint16_t listen_port = 0;  // 0: the system picks
    SessionLimits session_limits;
    DiscoveryLimits discovery_limits;
};

// The connection state of one discovered peer.
struct ConnectState {
    enum : int32_t { idle = 0, pending = 1, connected = 2, backing_off = 3 };
    int32_t state = idle;
    double retry_at = 0.0;         // on the `elapsed` clock
    double backoff = 2.0;          // the next wait after a failed or lost session
    std::string prefilter_reason;  // the skip reason last logged, so a standing block is said once
    std::string peer_name;         // the name its last authenticated handshake gave
};

class LanTransportImpl final : public LanTransport {
public:
    static constexpr double kInitialBackoff = 2.0;
    static constexpr double kMaxBackoff = 30.0;
    static constexpr size_t kMaxReceivedIds = 1024;
    static constexpr uint32_t kTypingCaps = 2;
    // Bytes a transfer may keep queued for one peer: one tick's pump and a
    // little more, so chat never waits behind a whole file.
    static constexpr size_t kTransferWindow = 256 * 1024;

    explicit LanTransportImpl(LanTransportOptions options = {});
    ~LanTransportImpl() override;

    [[nodiscard]] bool start(const ChatRuntimeConfig& config, TransportCallbacks callbacks) override;
    std::vector<std::string> start_problems() const override { return start_problems_; }
    TransportPorts open_ports() const override {
        return {discovery_.is_open() ? discovery_.port() : uint16_t{0}, sessions_.listen_port()};
    }
    void stop() override;
    void tick(double dt) override;
    [[nodiscard]] SendOutcome send_chat_message(const ChatMessage& message) override;
    void resend_unacknowledged(const ChatMessage& message) override;
    size_t unacknowledged_for(uint64_t peer) const override;
    void send_typing(const TransportEvent& event) override;
    void set_identity(const ChatIdentity* identity, const HandshakeSigner* signer) override;
    void set_blob_store(BlobStore* store) override { blob_store_ = store; }
    void disconnect_peer(uint64_t node_id) override;
    void set_trust_store(PeerTrustStore* store) override;
    void set_approved_peers(const ApprovedPeers* approved) override { gate_.set_approved_peers(approved); }
    void begin_blob_upload(uint64_t blob_id, uint64_t peer_node_id, uint64_t conversation_id, uint64_t message_id,
                           const std::string& filename, const BlobRecord& record) override;
    void update_config(const ChatRuntimeConfig& config) override;

    // Every closed session with its node id (0 for an accepted one not yet
    // named) and reason; for the test endpoint and tests.
    void set_close_observer(std::function<void(uint64_t node, const std::string& reason)> observer) {
        close_observer_ = std::move(observer);
    }

    // Inspection for tests, the endpoint and benchmarks.
    bool started() const { return started_; }
    uint16_t listen_port() const { return sessions_.listen_port(); }
    double elapsed() const { return elapsed_; }
    const ChatRuntimeConfig& config() const { return config_; }
    const SessionManager& sessions() const { return sessions_; }
    const LanDiscovery& discovery() const { return discovery_; }
    const std::map<uint64_t, ConnectState>& connect_states() const { return connect_states_; }
    const TransferManager& transfers() const { return transfers_; }
    bool has_received(uint64_t sender, uint64_t message_id) const {
        return received_ids_.count({sender, message_id}) != 0;
    }
    const UnacknowledgedMessages& unacknowledged() const { return unacknowledged_; }
    const HeldFrames& held_frames() const { return held_; }

private:
    using SenderMessage = std::pair<uint64_t, uint64_t>;  // sender node id, message id

    void install_session_callbacks();
    void install_transfer_callbacks();
    size_t send_room(uint64_t node) const;
    // Whether an upload carried by this message can be offered to the peer.
    OfferReadiness offer_readiness(uint64_t peer, uint64_t message_id) const;
    void log(const std::string& line) const;
    void system_message(const std::string& text) const;
    ChatMessage make_system_message(const std::string& text) const;
    SendOutcome report(ChatMessage message, SendOutcome outcome) const;

    // Frame dispatch and connections.
    void on_app_frame(uint64_t node, uint8_t type, uint16_t stream_id, const std::string& payload);
    void on_chat(uint64_t node, const std::string& payload);
    void on_ack(uint64_t node, const std::string& payload);
    void on_session_established(uint64_t node, const std::string& name);
    void on_session_lost(uint64_t node);
    void on_session_closed(uint64_t node, const std::string& reason);
    void remember_received(uint64_t node, uint64_t message_id);
    // Undecided peers (undecided_peers.cpp). True when a frame needing these
    // permission bits is handled now; otherwise it was held or dropped.
    bool admit(uint64_t node, uint8_t type, uint16_t stream_id, const std::string& payload, int32_t needed);
    // Neither trusted, blocked nor approved yet, with a store that can say.
    bool undecided(const std::string& fingerprint) const;
    // Handles or drops what the peer holds once it is decided about.
    void settle_held(uint64_t node, const std::string& fingerprint);
    // Per tick, and nothing to do unless something is held.
    void settle_held_frames();
    void drop_held(uint64_t node, const char* why);
    // Keeps a message until its peer acknowledges it; `sent_now`: it just
    // went on the peer's current session.
    void await_ack(uint64_t peer, const ChatMessage& message, std::string payload, bool sent_now);
    // A session with the peer is established, or one may yet be: see
    // SessionManager::connection_under_way.
    bool connection_under_way(uint64_t peer) const;
    // Sends up to `limit` of the peer's unacknowledged messages that have not
    // gone on its current session, oldest first.
    void resend_waiting(uint64_t peer, size_t limit);
    ConnectState& connect_state(uint64_t node);
    void back_off(ConnectState& state);
    void manage_connections();
    // "blocked" or "revoked" when a trust row of the key's fingerprint (as
    // verified or as announced) says so; empty otherwise.
    std::string refusal_of(const std::string& fingerprint) const;
    // "blocked" or "revoked" when a refused trust row's fingerprint carries
    // this node id (an id follows from the key), whatever the peer announces.
    std::string refusal_of_node(uint64_t node);
    // Why a discovered peer is not dialled; empty when it may be.
    std::string prefilter(uint64_t node, const DiscoveredPeer& peer);
    void refresh_peers();
    void status_line();

    LanTransportOptions options_;
    bool started_ = false;
    ChatRuntimeConfig config_;
    TransportCallbacks callbacks_;
    LanDiscovery discovery_;
    SessionManager sessions_;
    TransferManager transfers_;
    BlobStore* blob_store_ = nullptr;
    PeerTrustStore* trust_store_ = nullptr;
    PermissionGate gate_;
    std::function<void(uint64_t, const std::string&)> close_observer_;
    std::vector<std::string> start_problems_;
    double elapsed_ = 0.0;
    double next_status_at_ = 5.0;  // not reset by stop
    std::map<uint64_t, ConnectState> connect_states_;
    // Node ids of refused identities, read again whenever the trust store changed.
    std::unordered_map<uint64_t, std::string> refused_nodes_;
    const PeerTrustStore* refused_nodes_source_ = nullptr;
    uint64_t refused_nodes_revision_ = 0;
    // Chat messages already delivered, per sender, oldest first for eviction:
    // one peer's ids can never suppress another peer's messages.
    std::set<SenderMessage> received_ids_;
    std::deque<SenderMessage> received_order_;
    // Messages sent and not yet acknowledged, with the one peer that may.
    UnacknowledgedMessages unacknowledged_;
    // Frames of undecided peers, and the trust store revision they were last
    // weighed against.
    HeldFrames held_;
    const PeerTrustStore* held_store_ = nullptr;
    uint64_t held_revision_ = 0;
};

std::unique_ptr<LanTransportImpl> create_lan_transport(const LanTransportOptions& options);

}  // namespace kelvane::plugin::murmel
