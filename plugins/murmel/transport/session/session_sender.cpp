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

SessionSender::SessionSender(const SessionShared& shared, SessionTable& table, SessionTransitions& transitions)
    : shared_(shared), table_(table), transitions_(transitions) {
    table_.add_index(*this);
}

bool SessionSender::queue_bytes(Session& session, std::span<const uint8_t> bytes) {
    SendQueue& queue = session.sending({});
    if (queue.bytes.size() + bytes.size() > shared_.limits.max_send_buffer) {
        transitions_.mark_for_close(session, "send_buffer_full");
        return false;
    }
    if (total_queued_ + bytes.size() > shared_.limits.max_total_send_buffer) return false;
    queue.bytes.append(bytes);
    total_queued_ += bytes.size();
    queue.bytes_queued += bytes.size();
    list_for_sending(session);
    return true;
}

bool SessionSender::queue_frame(Session& session, uint8_t type, uint16_t stream_id, std::string_view payload) {
    const bool sealed = is_app_frame_type(type);
    if (sealed && !session.channel_open()) return false;
    // A payload the peer would refuse ends the whole session there; refuse
    // the one frame here instead.
    if (sealed ? !fits_sealed_frame(payload.size()) : payload.size() > kMaxFramePayload) return false;
    Bytes frame = encode_frame_with_stream(type, stream_id, as_bytes(payload));
    if (sealed) frame = session.seal(frame);
    return queue_bytes(session, frame);
}

bool SessionSender::queue_encoded_frame(Session& session, std::span<const uint8_t> frame) {
    FrameHeader header;
    if (frame.size() >= kFrameHeaderSize && FrameHeader::decode(frame.data(), header) &&
        is_app_frame_type(header.type)) {
        if (!fits_sealed_frame(frame.size() - kFrameHeaderSize)) return false;
        return queue_bytes(session, session.seal(frame));
    }
    return queue_bytes(session, frame);
}

bool SessionSender::queue_frame_held(Session& session, uint8_t type, uint16_t stream_id, std::string_view payload) {
    const uint64_t from = session.sending().bytes_queued;
    if (!queue_frame(session, type, stream_id, payload)) return false;
    SendQueue& queue = session.sending({});
    if (!queue.held_from) queue.held_from = from;
    return true;
}

bool SessionSender::send_queued(Session& session) {
    SendQueue& queue = session.sending({});
    // Nothing is ever sent past a hold, so the send position is never beyond it.
    const size_t sendable =
        queue.held_from ? static_cast<size_t>(*queue.held_from - queue.bytes_sent) : queue.bytes.size();
    if (sendable == 0 || session.state() == SessionState::connecting) return true;
    const auto result = net::socket_send(session.socket(), queue.bytes.data(), sendable);
    if (result.status == net::IoStatus::done) {
        queue.bytes.consume(result.bytes);
        total_queued_ -= result.bytes;
        queue.bytes_sent += result.bytes;
        queue.last_send = shared_.clock;
    }
    return result.status != net::IoStatus::failed;
}

std::vector<uint64_t> SessionSender::flush() {
    std::vector<uint64_t> broken;
    // The outbox is this call's own from here: a session listed again, now
    // or by a later call, goes on a new one.
    const std::vector<SessionRef> flushing = std::exchange(outbox_, {});
    for (const SessionRef& ref : flushing) {
        Session* session = table_.find_live(ref);
        // Gone, or listed again under the key a finished handshake gave it.
        if (session == nullptr) continue;
        if (!send_queued(*session)) broken.push_back(ref.key);
        SendQueue& queue = session->sending({});
        if (queue.bytes.empty()) {
            queue.in_outbox = false;
        } else {
            outbox_.push_back(ref);
        }
    }
    return broken;
}

std::vector<uint64_t> SessionSender::release_held() {
    std::vector<uint64_t> broken;
    // A session that holds bytes has bytes waiting, so it is in the outbox;
    // the next flush takes off the list those this empties.
    for (const SessionRef& ref : outbox_) {
        Session* session = table_.find_live(ref);
        if (session == nullptr || !session->sending().held_from) continue;
        let_go(*session);
        if (!send_queued(*session)) broken.push_back(ref.key);
    }
    return broken;
}

void SessionSender::rekeyed(Session& session) {
    // The entry under the old key is skipped from now on.
    if (session.sending().in_outbox) outbox_.push_back(session.ref());
}

void SessionSender::list_for_sending(Session& session) {
    SendQueue& queue = session.sending({});
    if (queue.in_outbox) return;
    queue.in_outbox = true;
    outbox_.push_back(session.ref());
}

void SessionSender::cleared() {
    outbox_.clear();
    total_queued_ = 0;
}

}  // namespace kelvane::plugin::murmel
