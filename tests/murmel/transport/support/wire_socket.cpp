/*
 * Loopback endpoints, non-blocking, driven by hand from tests. Every wait runs through
 * `pump_until`, which ticks the code under test between checks. A `WireSocket` collects received
 * bytes in `buffer_` and cuts whole frames out of it. `poll_frame` reads at most once per call,
 * and `read_frame` and `frames_until_closed` call it repeatedly under a pump. Once a read reports
 * end or error, `ended_` is set for good and no further reads happen. `WireListener` binds an
 * ephemeral loopback port and accepts one connection per call.
 */
#include "murmel/transport/support/wire_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "murmel/transport/net/tcp_socket.h"

namespace murmel_testkit {

namespace murmel = kelvane::plugin::murmel;
namespace net = kelvane::plugin::murmel::net;

bool pump_until(const std::function<bool()>& done, const Pump& step, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        // Checking before the step means an already-met condition costs no step. Checking again
        // after it avoids a needless sleep.
        if (done()) return true;
        if (step) step();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last check after the final round, so even rounds = 0 evaluates `done` once.
    return done();
}

WireSocket::WireSocket(net::SocketHandle socket) : socket_(std::move(socket)) {}

net::SocketHandle udp_socket_from(const std::string& from) {
    net::SocketHandle socket(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in source{};
    source.sin_family = AF_INET;
    // The port stays 0, so bind picks an ephemeral one. On any failure an empty handle is
    // returned.
    if (::inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 ||
        ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0)
        return {};
    return socket;
}

WireSocket WireSocket::connect_to(uint16_t port, int receive_buffer, const std::string& from) {
    net::SocketHandle socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // It is set before connect so the small window is already in place when the connection opens.
    // The setsockopt result is not checked.
    if (receive_buffer > 0) setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    if (!from.empty()) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 ||
            ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0)
            return {};
    }
    // Small writes leave at once, so a test controls what each read sees.
    int one = 1;
    setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    net::StartedConnect started;
    // A non-blocking connect normally reports EINPROGRESS; any other error fails at once.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
        return {};
    }
    started.socket = std::move(socket);
    pollfd fd{started.socket.get(), POLLOUT, 0};
    // Waits up to 2000 ms for writability, then reads the pending error, because a failed connect
    // also polls as writable.
    if (::poll(&fd, 1, 2000) != 1 || net::pending_socket_error(started.socket) != 0) return {};
    return WireSocket(std::move(started.socket));
}

bool WireSocket::send_bytes(std::span<const uint8_t> bytes) {
    size_t sent = 0;
    // At most 2000 rounds. Each round in which nothing could be sent waits up to 5 ms for POLLOUT,
    // so a peer that never reads makes this return false.
    for (int round = 0; sent < bytes.size() && round < 2000; ++round) {
        auto result = net::socket_send(socket_, bytes.data() + sent, bytes.size() - sent);
        if (result.status == net::IoStatus::failed) return false;
        if (result.status == net::IoStatus::done) {
            sent += result.bytes;
            continue;
        }
        pollfd fd{socket_.get(), POLLOUT, 0};
        ::poll(&fd, 1, 5);
    }
    // A partial write also returns false.
    return sent == bytes.size();
}

bool WireSocket::send_frame(uint8_t type, std::string_view payload, uint16_t stream_id) {
    auto frame = murmel::encode_frame_with_stream(type, stream_id,
                                                  {reinterpret_cast<const uint8_t*>(payload.data()), payload.size()});
    return send_bytes(frame);
}

bool WireSocket::fill_once() {
    uint8_t chunk[8192];
    auto result = net::socket_receive(socket_, chunk, sizeof chunk);
    if (result.status == net::IoStatus::done) {
        buffer_.append({chunk, result.bytes});
        return true;
    }
    // Would-block counts as success with nothing added to the buffer.
    if (result.status == net::IoStatus::would_block) return true;
    // Any other status marks the connection ended, and nothing clears the flag afterwards.
    ended_ = true;
    return false;
}

std::optional<WireFrame> WireSocket::take_buffered() {
    murmel::FrameView view;
    // Anything short of a whole frame leaves the buffer untouched for a later read.
    if (murmel::extract_frame(buffer_.view(), view) != murmel::FrameExtract::frame) return std::nullopt;
    // The payload is copied before `consume`, because the view points into the buffer.
    WireFrame frame{view.header, std::string(reinterpret_cast<const char*>(view.payload.data()), view.payload.size())};
    buffer_.consume(view.frame_size);
    return frame;
}

std::optional<WireFrame> WireSocket::poll_frame() {
    // A buffered frame is returned without reading. After the end, only buffered frames come out.
    if (auto frame = take_buffered()) return frame;
    if (!ended_) fill_once();
    return take_buffered();
}

std::optional<WireFrame> WireSocket::read_frame(const Pump& pump, int rounds) {
    std::optional<WireFrame> frame;
    pump_until(
        [&] {
            // Once a frame is held, polling stops, so later frames stay buffered for the next
            // call.
            if (!frame) frame = poll_frame();
            // An ended connection stops the wait early, with no frame if none was whole.
            return frame.has_value() || ended_;
        },
        pump, rounds);
    return frame;
}

bool WireSocket::wait_closed(const Pump& pump, int rounds) {
    return frames_until_closed(pump, rounds).has_value();
}

std::optional<std::vector<WireFrame>> WireSocket::frames_until_closed(const Pump& pump, int rounds) {
    std::vector<WireFrame> frames;
    const bool closed = pump_until(
        [&] {
            while (auto frame = poll_frame()) frames.push_back(std::move(*frame));
            return ended_;
        },
        pump, rounds);
    // Frames collected from a connection that stayed open are dropped.
    if (!closed) return std::nullopt;
    return frames;
}

WireListener::WireListener() {
    socket_ = net::SocketHandle(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(socket_.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(socket_.get(), 8) != 0) {
        // On failure the socket is closed and `port_` stays 0.
        socket_.close();
        return;
    }
    port_ = net::local_port(socket_);
}

std::optional<WireSocket> WireListener::accept(const Pump& pump, int rounds) {
    std::optional<WireSocket> accepted;
    pump_until(
        [&] {
            // Stops at the first accepted connection; others stay queued at the listener.
            if (auto connection = net::tcp_accept(socket_)) accepted.emplace(std::move(connection->socket));
            return accepted.has_value();
        },
        pump, rounds);
    return accepted;
}

}  // namespace murmel_testkit
