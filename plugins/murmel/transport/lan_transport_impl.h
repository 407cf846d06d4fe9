#pragma once
// The LanTransport the application gets from create_lan_transport. Its header
// is for the transport's own sources, the tests, the test endpoint and the
// benchmarks, which also set the options below.
//
// It owns discovery, the session manager and the transfers, starts and stops
// them, and runs a tick in phases: the sessions read, what happened is
// handled in order by its parts (which may queue frames), the sessions write.
// The parts:
// - TransportReportList: the list of reports the tick hands over, and the log,
//   where what peers that are not trusted make it write shares one budget
//   (LogBudget);
// - TrustDecisions: the trust store, the permission gate and refused node ids;
// - PeerConnections: dialling discovered peers, with back-off and prefilter;
// - OutgoingChat: chat sent and kept until acknowledged, typing notices;
// - UndecidedPeers: frames of peers not yet decided about, held;
// - FrameDispatch: every application frame, and the chat ids delivered;
// and peer_list works out the list the application is handed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "murmel/protocol/handshake_signer.h"
#include "murmel/transport/delivery/frame_dispatch.h"
#include "murmel/transport/delivery/outgoing_chat.h"
#include "murmel/transport/delivery/unacknowledged_messages.h"
#include "murmel/transport/discovery/lan_discovery.h"
#include "murmel/transport/discovery/peer_connections.h"
#include "murmel/transport/lan_transport.h"
#include "murmel/transport/session/session_manager.h"
#include "murmel/transport/transfer/transfer_manager.h"
#include "murmel/transport/transfer/transfer_session_access.h"
#include "murmel/transport/transport_report_list.h"
#include "murmel/transport/trust/held_frames.h"
#include "murmel/transport/trust/trust_decisions.h"
#include "murmel/transport/trust/undecided_peers.h"

namespace kelvane::plugin::murmel {

// What a deployed transport never changes; tests and the endpoint do.
struct LanTransportOptions {
    uint16_t discovery_port = 43890;
    uint16_t listen_port = 0;  // 0: the system picks
    SessionLimits session_limits;
    DiscoveryLimits discovery_limits;
};

class LanTransportImpl final : public LanTransport, private TransferSessionAccess, private KeptPeers {
public:
    // Bytes a transfer may keep queued for one peer: one tick's pump and a
    // little more, so chat never waits behind a whole file.
    static constexpr size_t kTransferWindow = 256 * 1024;

    explicit LanTransportImpl(LanTransportOptions options = {});
    ~LanTransportImpl() override;

    [[nodiscard]] bool start(const ChatRuntimeConfig& config, TransportLog log) override;
    std::vector<std::string> start_problems() const override { return start_problems_; }
    TransportPorts open_ports() const override {
        return {discovery_.is_open() ? discovery_.port() : uint16_t{0}, sessions_.listen_port()};
    }
    void stop() override;
    [[nodiscard]] std::vector<TransportReport> tick(double dt) override;
    [[nodiscard]] std::vector<TransportReport> take_reports() override;
    [[nodiscard]] SendOutcome send_chat_message(const ChatMessage& message) override;
    [[nodiscard]] SendOutcome queue_chat_message(const ChatMessage& message) override;
    void resend_unacknowledged(const ChatMessage& message) override;
    size_t unacknowledged_for(uint64_t peer) const override { return outgoing_.waiting_for(peer); }
    void send_typing(const TypingEvent& event) override;
    void set_identity(const ChatIdentity* identity, const HandshakeSigner* signer) override;
    void set_blob_store(BlobStore* store) override { blob_store_ = store; }
    void disconnect_peer(uint64_t node_id) override;
    void set_trust_store(PeerTrustStore* store) override { trust_.set_store(store); }
    void set_approved_peers(const ApprovedPeers* approved) override { trust_.set_approved_peers(approved); }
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
    double elapsed() const { return connections_.elapsed(); }
    const ChatRuntimeConfig& config() const { return config_; }
    const SessionManager& sessions() const { return sessions_; }
    const LanDiscovery& discovery() const { return discovery_; }
    const std::map<uint64_t, ConnectState>& connect_states() const { return connections_.states(); }
    const TransferManager& transfers() const { return transfers_; }
    bool has_received(uint64_t sender, uint64_t message_id) const { return dispatch_.has_received(sender, message_id); }
    const UnacknowledgedMessages& unacknowledged() const { return outgoing_.unacknowledged(); }
    const HeldFrames& held_frames() const { return undecided_.held(); }

private:
    // What the transfers ask and send, answered by the parts.
    bool send_raw_frame(uint64_t node, std::span<const uint8_t> frame) override;
    bool send_frame(uint64_t node, uint8_t type, uint16_t stream_id, const std::string& payload) override;
    bool has_message_context(uint64_t node, uint64_t message_id) const override;
    size_t send_room(uint64_t node) const override;
    uint32_t peer_caps(uint64_t node) const override;
    OfferReadiness offer_readiness(uint64_t peer, uint64_t message_id) const override;
    // What no announce pushes out of the discovery table.
    bool kept(uint64_t node_id) const override;
    void log(const std::string& line) const { reports_.log(line); }
    void refresh_peers();
    void status_line();

    // Ends the peer's session on purpose and makes a new one at once.
    void reconnect(uint64_t node, const std::string& reason);
    // What the undecided peers let go, in order: each held frame where every
    // frame goes, then the new session of a peer whose frames were not all
    // it sent.
    void handle_released();
    void handle_release(const HeldRelease& release);

    // A tick's three phases over the sessions, in this order, each followed
    // by the handling of what the sessions reported in it:
    // - read_phase: the sessions read (connections accepted and finished,
    //   frames, handshakes, duplicates); the parts handle what came, and what
    //   they answer is queued;
    // - write_phase: what was queued goes, so an answer leaves in the tick
    //   its question came in; the sessions that ended here (a write error,
    //   keep-alive, an end that was due) are handled before any dial, so a
    //   peer whose session just ended is dialled when its back-off or its
    //   return says, not again at once;
    // - dial_phase: the peers that may be dialled are, and the handshakes of
    //   peers gone from discovery closed; handled before the peer list is
    //   made and the returns that failed are taken, so both see this tick's
    //   sessions.
    void read_phase(double dt);
    void write_phase();
    void dial_phase();
    // What the sessions reported, handled in order by the parts.
    void handle_session_events();
    void on_session_established(const PeerProof& peer);
    void on_session_closed(const SessionClosed& closed);
    void on_session_lost(uint64_t node, uint64_t session, const std::string& reason);

    LanTransportOptions options_;
    bool started_ = false;
    ChatRuntimeConfig config_;
    TransportReportList reports_;
    LanDiscovery discovery_;
    SessionManager sessions_;
    TransferManager transfers_;
    BlobStore* blob_store_ = nullptr;
    // The parts, after what they borrow.
    TrustDecisions trust_;
    PeerConnections connections_;
    OutgoingChat outgoing_;
    UndecidedPeers undecided_;
    FrameDispatch dispatch_;
    std::function<void(uint64_t, const std::string&)> close_observer_;
    // What the undecided peers let go, until handle_released takes it.
    std::vector<HeldRelease> released_;
    std::vector<std::string> start_problems_;
    double next_status_at_ = 5.0;  // not reset by stop
};

std::unique_ptr<LanTransportImpl> create_lan_transport(const LanTransportOptions& options);

}  // namespace kelvane::plugin::murmel
