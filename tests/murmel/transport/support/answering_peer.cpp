/*
 * Plays the responder side of the handshake for a transport under test: it listens on a TCP port
 * the system picks, announces that port over UDP, and on each serve accepts new dials and moves
 * each connection from hello to response to a verified complete. Connections live in connections_
 * as unique pointers and are dropped once advance reports that their wire ended. become changes
 * the identity only for dials accepted after it, since each Connection keeps the seed it was built
 * with.
 */
#include "murmel/transport/support/answering_peer.h"

#include <algorithm>
#include <utility>

#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/transport/net/ipv4.h"
#include "murmel/transport/net/tcp_socket.h"
#include "murmel/transport/net/udp_socket.h"
#include "murmel/transport/support/test_identity.h"

namespace murmel_testkit {

namespace murmel = kelvane::plugin::murmel;
namespace net = kelvane::plugin::murmel::net;

// seed_ is declared before probe_, so it is set before probe_ reads it; port_ stays 0 when the
// listener could not be opened.
AnsweringPeer::AnsweringPeer(uint8_t seed_fill, uint32_t caps, std::string name)
    : seed_(seed_of(seed_fill)),
      probe_(seed_),
      caps_(caps),
      name_(std::move(name)),
      listener_(net::tcp_listen(0, 16)),
      udp_(net::udp_open_broadcast(0)) {
    if (listener_.valid()) port_ = net::local_port(listener_);
}

void AnsweringPeer::become(const std::array<uint8_t, 32>& seed) {
    seed_ = seed;
    probe_ = ScriptedKeys(seed_);
}

bool AnsweringPeer::announce(uint16_t discovery_port) {
    const std::string text = R"({"caps":)" + std::to_string(caps_) + R"(,"magic":"KM","name":")" + name_ +
                             R"(","node_id":)" + std::to_string(node_id()) + R"(,"tcp_port":)" + std::to_string(port_) +
                             R"(,"v":1})";
    return net::udp_send_to(udp_, *net::parse_ipv4("127.0.0.1"), discovery_port, text.data(), text.size());
}

void AnsweringPeer::accept_waiting() {
    // Loops until tcp_accept has nothing waiting, counting every dial; each Connection takes the
    // seed current at the moment it is accepted.
    while (auto accepted = net::tcp_accept(listener_)) {
        ++dials_;
        connections_.push_back(std::make_unique<Connection>(WireSocket(std::move(accepted->socket)), seed_));
    }
}

void AnsweringPeer::stall() {
    accept_waiting();
}

bool AnsweringPeer::advance(Connection& c, const OnOpen& on_open) {
    while (c.wire.valid()) {
        const std::optional<WireFrame> frame = c.wire.poll_frame();
        if (!frame) break;
        const uint8_t type = frame->header.type;
        // A frame out of turn is ignored: a hello only before the response, a complete only after
        // it and before open, a sealed frame only once open; a hello or complete that fails its
        // check drops the connection.
        if (!c.answered && type == murmel::FrameType::auth_hello) {
            if (!c.keys.take_hello(frame->payload)) return false;
            murmel::AuthResponse response = c.keys.response(name_);
            response.caps = caps_;
            // answered holds the send result, so if the response could not go out, the next hello
            // is handled as the first one.
            c.answered = c.wire.send_frame(murmel::FrameType::auth_response, murmel::build_auth_response(response));
        } else if (c.answered && !c.open && type == murmel::FrameType::auth_complete) {
            if (!c.keys.take_complete(frame->payload) || !c.keys.establish(false)) return false;
            c.open = true;
        } else if (c.open && type == murmel::FrameType::sealed) {
            ++sealed_;
        }
    }
    // Once what came with the last handshake step is read too.
    if (c.open && !c.told && c.wire.valid()) {
        c.told = true;
        if (on_open) on_open(c);
    }
    return c.wire.valid() && !c.wire.ended();
}

void AnsweringPeer::serve(const OnOpen& on_open) {
    accept_waiting();
    std::erase_if(connections_, [&](const std::unique_ptr<Connection>& c) { return !advance(*c, on_open); });
}

void AnsweringPeer::say_back_and_close(Connection& connection) {
    // A failed send is ignored; the connection is closed either way.
    static_cast<void>(connection.wire.send_frame(murmel::FrameType::goodbye, murmel::build_goodbye_reconnect()));
    connection.wire.close();
}

size_t AnsweringPeer::open_connections() const {
    return static_cast<size_t>(
        std::count_if(connections_.begin(), connections_.end(), [](const auto& c) { return c->open; }));
}

}  // namespace murmel_testkit
