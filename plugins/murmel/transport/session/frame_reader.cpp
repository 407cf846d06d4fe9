#include "murmel/transport/session/frame_reader.h"

#include "murmel/transport/net/tcp_socket.h"

namespace kelvane::plugin::murmel {

void FrameReader::receive_from(SessionRef ref, FrameSink& sink) {
    for (size_t read = 0; read < kReadBudget;) {
        Session* session = table_.find_live(ref);
        if (session == nullptr) return;
        // A session marked for closing reads nothing more.
        const SessionState state = session->state();
        if (state == SessionState::auth_failed || state == SessionState::goodbye_received ||
            state == SessionState::closing)
            return;
        const auto result = net::socket_receive(session->socket(), chunk_.data(), chunk_.size());
        switch (result.status) {
            case net::IoStatus::done: {
                ReceiveQueue& queue = session->receiving({});
                queue.bytes.append({chunk_.data(), result.bytes});
                queue.last_recv = shared_.clock;
                read += result.bytes;
                // Routing may close the session or re-key it (a finished
                // inbound handshake): go on under the key it has now.
                const auto key = extract_frames(ref.key, sink);
                if (!key) return;
                ref.key = *key;
                break;
            }
            case net::IoStatus::closed:
                closer_.close(ref.key, "remote_close");
                return;
            case net::IoStatus::failed:
                closer_.close(ref.key, result.reset_by_peer ? "remote_reset" : "socket_error");
                return;
            case net::IoStatus::would_block:
                return;
        }
    }
}

std::optional<uint64_t> FrameReader::extract_frames(uint64_t key, FrameSink& sink) {
    Session* session = table_.find(key);
    if (session == nullptr) return std::nullopt;
    const uint64_t serial = session->serial();
    std::string payload;
    for (;;) {
        ByteQueue& received = session->receiving({}).bytes;
        FrameView view;
        switch (extract_frame(received.view(), view)) {
            case FrameExtract::incomplete:
                return key;
            case FrameExtract::bad_magic:
                closer_.close(key, "bad_magic");
                return std::nullopt;
            case FrameExtract::oversized_payload:
                closer_.close(key, "oversized_payload");
                return std::nullopt;
            case FrameExtract::frame:
                break;
        }
        const FrameHeader header = view.header;
        payload.assign(reinterpret_cast<const char*>(view.payload.data()), view.payload.size());
        received.consume(view.frame_size);
        // Routing may re-key the session (a finished inbound handshake) and
        // callbacks may close it: look it up again under its current key.
        sink.route(*session, key, header, payload);
        session = table_.find_live({key, serial});
        if (session == nullptr) return std::nullopt;
    }
}

}  // namespace kelvane::plugin::murmel
