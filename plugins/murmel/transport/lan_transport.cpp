// The transport's life: start-up, shut-down, the phases of a tick, and what
// the transfers ask of its parts.

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

#include "murmel/transport/discovery/peer_list.h"
#include "murmel/transport/lan_transport_impl.h"
#include "murmel/transport/session/keepalive_setting.h"

namespace kelvane::plugin::murmel {

LanTransportImpl::LanTransportImpl(LanTransportOptions options)
    : options_(options),
      discovery_(options.discovery_limits, this),
      sessions_(options.session_limits),
      connections_(discovery_, sessions_, trust_, reports_),
      outgoing_(sessions_, discovery_, connections_, reports_),
      undecided_(sessions_, trust_, reports_),
      dispatch_(sessions_, transfers_, undecided_, outgoing_, reports_) {}

LanTransportImpl::~LanTransportImpl() = default;

std::unique_ptr<LanTransportImpl> create_lan_transport(const LanTransportOptions& options) {
    return std::unique_ptr<LanTransportImpl>(new (std::nothrow) LanTransportImpl(options));
}

std::unique_ptr<LanTransport> create_lan_transport() {
    LanTransportOptions options;
    options.session_limits = keepalive_from_environment().limits;
    return std::unique_ptr<LanTransport>(new (std::nothrow) LanTransportImpl(options));
}

void LanTransportImpl::set_identity(const ChatIdentity* identity, const HandshakeSigner* signer) {
    sessions_.set_identity(identity, signer);
}

void LanTransportImpl::update_config(const ChatRuntimeConfig& config) {
    config_ = config;
    sessions_.set_local_node({config_.username, config_.node_id});
    refresh_peers();
}

bool LanTransportImpl::start(const ChatRuntimeConfig& config, TransportLog sink) {
    config_ = config;
    reports_.install(std::move(sink));
    log("sock::init()");
    // POSIX sockets need no library start-up.

    start_problems_.clear();
    const uint16_t udp_port = options_.discovery_port;
    log("discovery init port=" + std::to_string(udp_port));
    std::string why;
    if (!discovery_.open(udp_port, &why)) {
        reports_.notice("UDP discovery bind failed on port " + std::to_string(udp_port) + ".");
        start_problems_.push_back("Peers cannot find this device, nor it them: UDP port " + std::to_string(udp_port) +
                                  " cannot be opened (" + why +
                                  "). Close the program that holds the port, then start murmel again.");
    }

    log("TCP init port=" + std::to_string(options_.listen_port) + " (ephemeral)");
    if (!sessions_.open_listener(options_.listen_port, &why)) {
        reports_.notice("TCP listener bind failed.");
        start_problems_.push_back("No peer can connect: no TCP port can be opened for listening (" + why +
                                  "). Start murmel again once the system lets programs listen on the network.");
        discovery_.close();
        return false;
    }
    sessions_.set_local_node({config_.username, config_.node_id});
    sessions_.set_refusals(&trust_);
    if (blob_store_ != nullptr) {
        transfers_.init(blob_store_, this, &reports_);
        log("transfer manager initialized");
    }
    started_ = true;
    reports_.notice("Murmel online. Listening on TCP port " + std::to_string(sessions_.listen_port()) + ".");
    refresh_peers();
    return true;
}

void LanTransportImpl::stop() {
    if (!started_) return;
    started_ = false;
    // The application stops only after it handled the last hand-over.
    sessions_.release_held();
    sessions_.close_all();
    // The sessions went without reports: their transfers end here, and a
    // half-received file is not left behind as if it could still complete.
    transfers_.fail_all("session_lost");
    discovery_.close();
    // What was left out of the log is said before the clock starts again.
    LogBudget& budget = reports_.stranger_budget();
    if (const auto left_out = budget.summary(std::numeric_limits<double>::infinity())) log(*left_out);
    budget.clear();
    connections_.clear();
    dispatch_.clear();
    undecided_.clear();
    // The application hands its stored unacknowledged messages to the next start.
    outgoing_.clear();
}

std::vector<TransportReport> LanTransportImpl::take_reports() {
    return reports_.take();
}

std::vector<TransportReport> LanTransportImpl::tick(double dt) {
    if (!started_) return take_reports();
    // The application handled what the last tick handed over: the
    // acknowledgements of the messages in it go now.
    sessions_.release_held();
    connections_.advance(dt);
    LogBudget& budget = reports_.stranger_budget();
    budget.advance_to(connections_.elapsed());
    if (const auto left_out = budget.summary(connections_.elapsed())) log(*left_out);
    discovery_.tick(dt, config_, sessions_.listen_port());
    undecided_.settle_all(released_);
    handle_released();
    read_phase(dt);
    // Offers and chunks are queued among the answers, for the write phase.
    transfers_.tick(dt);
    write_phase();
    dial_phase();
    for (uint64_t node : connections_.take_not_back()) outgoing_.not_back(node);
    outgoing_.end_unconnected_gaps();
    refresh_peers();
    status_line();
    return take_reports();
}

void LanTransportImpl::read_phase(double dt) {
    sessions_.tick(dt);
    handle_session_events();
}

void LanTransportImpl::write_phase() {
    sessions_.flush();
    handle_session_events();
}

void LanTransportImpl::dial_phase() {
    connections_.manage();
    handle_session_events();
}

void LanTransportImpl::refresh_peers() {
    reports_.peers(peer_list(discovery_, sessions_, config_));
}

void LanTransportImpl::status_line() {
    const double elapsed = connections_.elapsed();
    if (elapsed < next_status_at_) return;
    next_status_at_ = elapsed + 5.0;
    log("tick: elapsed=" + std::to_string(static_cast<int64_t>(elapsed)) + "s discovered=" +
        std::to_string(discovery_.peers().size()) + " sessions=" + std::to_string(sessions_.count_established()) +
        " tcp_port=" + std::to_string(sessions_.listen_port()));
}

void LanTransportImpl::begin_blob_upload(uint64_t blob_id, uint64_t peer_node_id, uint64_t conversation_id,
                                         uint64_t message_id, const std::string& filename, const BlobRecord& record) {
    // Also while the connection is in its handshake, or its chat message
    // waits to go: the upload is offered once it can be.
    if (started_ && offer_readiness(peer_node_id, message_id) != OfferReadiness::never) {
        transfers_.begin_upload(blob_id, peer_node_id, conversation_id, message_id, filename, record);
        return;
    }
    log("begin_blob_upload: peer not connected");
    reports_.event(TransferFailed{blob_id, "peer_not_connected"});
}

SendOutcome LanTransportImpl::send_chat_message(const ChatMessage& message) {
    if (!started_) return SendOutcome::not_connected;
    return outgoing_.send(message);
}

SendOutcome LanTransportImpl::queue_chat_message(const ChatMessage& message) {
    if (!started_) return SendOutcome::not_connected;
    return outgoing_.queue(message);
}

void LanTransportImpl::resend_unacknowledged(const ChatMessage& message) {
    if (started_) outgoing_.resend(message);
}

void LanTransportImpl::send_typing(const TypingEvent& event) {
    if (started_) outgoing_.send_typing(event);
}

OfferReadiness LanTransportImpl::offer_readiness(uint64_t peer, uint64_t message_id) const {
    if (!sessions_.is_established(peer))
        return outgoing_.connection_under_way(peer) ? OfferReadiness::later : OfferReadiness::never;
    // The peer refuses an offer whose chat message it does not hold yet.
    return outgoing_.unacknowledged().yet_to_go(message_id) ? OfferReadiness::later : OfferReadiness::now;
}

size_t LanTransportImpl::send_room(uint64_t node) const {
    const size_t queued = sessions_.send_buffer_size(node);
    const size_t total = sessions_.queued_bytes();
    const size_t limit = sessions_.limits().max_total_send_buffer;
    const size_t own_room = queued < kTransferWindow ? kTransferWindow - queued : 0;
    const size_t total_room = total < limit ? limit - total : 0;
    return std::min(own_room, total_room);
}

bool LanTransportImpl::send_raw_frame(uint64_t node, std::span<const uint8_t> frame) {
    return sessions_.send_raw_frame(node, frame);
}

bool LanTransportImpl::send_frame(uint64_t node, uint8_t type, uint16_t stream_id, const std::string& payload) {
    return sessions_.send_frame(node, type, stream_id, payload);
}

bool LanTransportImpl::has_message_context(uint64_t node, uint64_t message_id) const {
    // An offer belongs to a chat message that same peer sent.
    return dispatch_.has_received(node, message_id);
}

bool LanTransportImpl::kept(uint64_t node_id) const {
    return sessions_.is_established(node_id) || trust_.trusted_node(node_id);
}

uint32_t LanTransportImpl::peer_caps(uint64_t node) const {
    return peer_caps_of(sessions_, node);
}

}  // namespace kelvane::plugin::murmel
