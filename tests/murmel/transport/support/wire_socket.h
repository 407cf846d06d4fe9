#pragma once
// A TCP endpoint driven by hand from a test: it writes any bytes it is told to
// and reads whole frames, running a pump (which ticks the code under test)
// while it waits. Every wait is bounded in rounds.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "murmel/protocol/bytes.h"
#include "murmel/protocol/frame.h"
#include "murmel/transport/net/socket_handle.h"
#include "murmel/transport/session/byte_queue.h"

namespace murmel_testkit {

using Pump = std::function<void()>;
inline constexpr int kDefaultRounds = 3000;

// Runs `step` until `done` holds, sleeping a millisecond between rounds;
// false when it never held within `rounds`.
bool pump_until(const std::function<bool()>& done, const Pump& step, int rounds = kDefaultRounds);

struct WireFrame {
    kelvane::plugin::murmel::FrameHeader header;
    std::string payload;
};

class WireSocket {
public:
    WireSocket() = default;
    explicit WireSocket(kelvane::plugin::murmel::net::SocketHandle socket);

    // Connects to 127.0.0.1:port; invalid on failure. A receive buffer size
    // other than 0 is set before connecting, which keeps the TCP window small.
    // `from`: the loopback address it connects from (127.0.0.1 when empty).
    static WireSocket connect_to(uint16_t port, int receive_buffer = 0, const std::string& from = {});

    bool valid() const { return socket_.valid(); }
    const kelvane::plugin::murmel::net::SocketHandle& socket() const { return socket_; }

    // Writes everything, waiting (bounded) while the socket is full; false
    // when the connection broke or stayed full.
    bool send_bytes(std::span<const uint8_t> bytes);
    bool send_frame(uint8_t type, std::string_view payload, uint16_t stream_id = 0);

    // The next whole frame; none when the connection ended or nothing came.
    std::optional<WireFrame> read_frame(const Pump& pump, int rounds = kDefaultRounds);
    // True when the far end ended the connection within `rounds`; frames that
    // arrive meanwhile are read and dropped.
    bool wait_closed(const Pump& pump, int rounds = kDefaultRounds);
    // Every frame that arrives until the far end ends the connection; none
    // when it is still open after `rounds`.
    std::optional<std::vector<WireFrame>> frames_until_closed(const Pump& pump, int rounds = kDefaultRounds);
    // Frames already buffered or waiting in the socket, without pumping.
    std::optional<WireFrame> poll_frame();

    void close() { socket_.close(); }
    // The far end ended the connection (seen by a read).
    bool ended() const { return ended_; }

private:
    bool fill_once();  // one read into the buffer; false on end or error
    std::optional<WireFrame> take_buffered();

    kelvane::plugin::murmel::net::SocketHandle socket_;
    kelvane::plugin::murmel::ByteQueue buffer_;
    bool ended_ = false;
};

// A UDP socket bound to the loopback address `from` at an ephemeral port, for
// datagrams sent from another address than 127.0.0.1; invalid on failure.
kelvane::plugin::murmel::net::SocketHandle udp_socket_from(const std::string& from);

// A listener on 127.0.0.1 with an ephemeral port.
class WireListener {
public:
    WireListener();
    uint16_t port() const { return port_; }
    std::optional<WireSocket> accept(const Pump& pump, int rounds = kDefaultRounds);

private:
    kelvane::plugin::murmel::net::SocketHandle socket_;
    uint16_t port_ = 0;
};

}  // namespace murmel_testkit
