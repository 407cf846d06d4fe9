/*
 * Reads a session's socket chunk by chunk into its receive queue and cuts whole frames off the
 * front for the sink. receive_from stops when the socket would block, closes or fails, when the
 * byte budget is spent, or when the sink asks to settle. drain routes the frames already buffered
 * before it reads. A malformed frame closes the session.
 */
#include "murmel/transport/session/frame_reader.h"

#include "murmel/transport/net/tcp_socket.h"

namespace kelvane::plugin::murmel {

ReadStop FrameReader::receive_from(SessionRef ref, FrameSink& sink) {
    // The budget is checked only between reads, so one tick may pass it by less than one chunk.
    for (size_t read = 0; read < kReadBudget;) {
        // Looked up afresh each pass, because routing in the previous pass may have closed or
        // re-keyed it.
        Session* session = table_.find_live(ref);
        if (session == nullptr) return ReadStop::done;
        // A session marked for closing reads nothing more.
        const SessionState state = session->state();
        if (state == SessionState::auth_failed || state == SessionState::goodbye_received ||
            state == SessionState::closing)
            return ReadStop::done;
        const auto result = net::socket_receive(session->socket(), chunk_.data(), chunk_.size());
        switch (result.status) {
            case net::IoStatus::done: {
                ReceiveQueue& queue = session->receiving({});
                queue.bytes.append({chunk_.data(), result.bytes});
                // Stamps the tick's clock, which KeepAlive compares against keepalive_timeout.
                queue.last_recv = shared_.clock;
                read += result.bytes;
                // Frames are cut after every chunk, so a frame split across reads waits in the
                // queue until its rest arrives.
                switch (cut_frames(ref, sink)) {
                    case Cut::all:
                        break;
                    case Cut::settle:
                        return ReadStop::settle;
                    case Cut::closed:
                        return ReadStop::done;
                }
                break;
            }
            case net::IoStatus::closed:
                closer_.close(ref.key, "remote_close");
                return ReadStop::done;
            case net::IoStatus::failed:
                closer_.close(ref.key, result.reset_by_peer ? "remote_reset" : "socket_error");
                return ReadStop::done;
            case net::IoStatus::would_block:
                return ReadStop::done;
        }
    }
    return ReadStop::done;
}

ReadStop FrameReader::drain(SessionRef ref, FrameSink& sink) {
    switch (cut_frames(ref, sink)) {
        case Cut::all:
            return receive_from(ref, sink);
        case Cut::settle:
            return ReadStop::settle;
        case Cut::closed:
            break;
    }
    return ReadStop::done;
}

FrameReader::Cut FrameReader::cut_frames(SessionRef ref, FrameSink& sink) {
    Session* session = table_.find_live(ref);
    if (session == nullptr) return Cut::closed;
    std::string payload;
    for (;;) {
        ByteQueue& received = session->receiving({}).bytes;
        FrameView view;
        switch (extract_frame(received.view(), view)) {
            case FrameExtract::incomplete:
                // A partial frame stays buffered for the next read.
                return Cut::all;
            case FrameExtract::bad_magic:
                closer_.close(ref.key, "bad_magic");
                return Cut::closed;
            case FrameExtract::oversized_payload:
                closer_.close(ref.key, "oversized_payload");
                return Cut::closed;
            case FrameExtract::frame:
                break;
        }
        const FrameHeader header = view.header;
        // The header and payload are copied before consume, which may compact or clear the storage
        // the view points into.
        payload.assign(reinterpret_cast<const char*>(view.payload.data()), view.payload.size());
        received.consume(view.frame_size);
        // Routing may move or remove its record (a finished handshake re-keys
        // an accepted session): look it up again.
        const bool go_on = sink.route(*session, header, payload);
        session = table_.find_live(ref);
        if (session == nullptr) return Cut::closed;
        if (!go_on) return Cut::settle;
    }
}

}  // namespace kelvane::plugin::murmel
