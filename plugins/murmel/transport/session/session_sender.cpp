#include "murmel/transport/session/session_sender.h"

#include <string>
#include <utility>

#include "murmel/protocol/channel.h"
#include "murmel/protocol/frame.h"
#include "murmel/transport/net/tcp_socket.h"

namespace kelvane::plugin::murmel {
namespace {

std::span<const uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

bool SessionSender::queue_bytes(Session& session, std::span<const uint8_t> bytes) {
    if (session.send_buffer.size() + bytes.size() > shared_.limits.max_send_buffer) {
        timers_.mark_for_close(session, "send_buffer_full");
        return false;
    }
    if (total_queued_ + bytes.size() > shared_.limits.max_total_send_buffer) return false;
    session.send_buffer.append(bytes);
    total_queued_ += bytes.size();
    session.bytes_queued += bytes.size();
    list_for_sending(session);
    return true;
}

bool SessionSender::queue_frame(Session& session, uint8_t type, uint16_t stream_id, std::string_view payload) {
    const bool sealed = is_app_frame_type(type);
    if (sealed && session.channel.established == 0) return false;
    // A payload the peer would refuse ends the whole session there; refuse
    // the one frame here instead.
    if (sealed ? !fits_sealed_frame(payload.size()) : payload.size() > kMaxFramePayload) return false;
    Bytes frame = encode_frame_with_stream(type, stream_id, as_bytes(payload));
    if (sealed) frame = seal_app_frame(session.channel, frame);
    return queue_bytes(session, frame);
}

bool SessionSender::queue_encoded_frame(Session& session, std::span<const uint8_t> frame) {
    FrameHeader header;
    if (frame.size() >= kFrameHeaderSize && FrameHeader::decode(frame.data(), header) &&
        is_app_frame_type(header.type)) {
        if (!fits_sealed_frame(frame.size() - kFrameHeaderSize)) return false;
        return queue_bytes(session, seal_app_frame(session.channel, frame));
    }
    return queue_bytes(session, frame);
}

bool SessionSender::send_queued(Session& session) {
    if (session.send_buffer.empty() || session.state == SessionState::connecting) return true;
    const auto result = net::socket_send(session.socket, session.send_buffer.data(), session.send_buffer.size());
    if (result.status == net::IoStatus::done) {
        session.send_buffer.consume(result.bytes);
        total_queued_ -= result.bytes;
        session.bytes_sent += result.bytes;
        session.last_send = shared_.clock;
    }
    return result.status != net::IoStatus::failed;
}

std::vector<uint64_t> SessionSender::flush() {
    std::vector<uint64_t> broken;
    if (outbox_.empty()) return broken;
    flushing_.clear();
    std::swap(flushing_, outbox_);
    for (const SessionRef& ref : flushing_) {
        Session* session = table_.find_live(ref);
        // Gone, or listed again under the key a finished handshake gave it.
        if (session == nullptr) continue;
        if (!send_queued(*session)) broken.push_back(ref.key);
        if (session->send_buffer.empty()) {
            session->in_outbox = false;
        } else {
            outbox_.push_back(ref);
        }
    }
    return broken;
}

void SessionSender::rekeyed(const Session& session) {
    // The entry under the old key is skipped from now on.
    if (session.in_outbox) outbox_.push_back({session.key, session.serial});
}

void SessionSender::list_for_sending(Session& session) {
    if (session.in_outbox) return;
    session.in_outbox = true;
    outbox_.push_back({session.key, session.serial});
}

void SessionSender::clear() {
    outbox_.clear();
    total_queued_ = 0;
}

}  // namespace kelvane::plugin::murmel
