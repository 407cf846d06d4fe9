/*
 * Pairs a ScriptedInitiator with a WireSocket connected to the side under test, and uses `tick` to
 * let that side run while the socket waits for a frame. Against an in-process RecordingManager,
 * `established` asks the manager directly. Against another process it stays empty, and establish()
 * counts the handshake done once auth_complete has been sent.
 */
#include "murmel/transport/support/scripted_session.h"

#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"

namespace murmel_testkit {

namespace murmel = kelvane::plugin::murmel;

// The lambdas hold `node` by reference, so the manager must outlive this session.
ScriptedSession::ScriptedSession(RecordingManager& node, uint8_t seed_fill, int receive_buffer)
    : tick([&node](double dt) { node.tick(dt); }),
      established([&node](uint64_t node_id) { return node.manager.is_established(node_id); }),
      peer(seed_of(seed_fill)),
      wire(WireSocket::connect_to(node.port(), receive_buffer)) {}

ScriptedSession::ScriptedSession(uint16_t port, std::function<void(double dt)> tick_in, uint8_t seed_fill)
    : tick(std::move(tick_in)), peer(seed_of(seed_fill)), wire(WireSocket::connect_to(port)) {}

ScriptedSession::ScriptedSession(uint16_t port, std::function<void(double dt)> tick_in,
                                 const std::array<uint8_t, 32>& seed, const std::string& from)
    : tick(std::move(tick_in)), peer(seed), wire(WireSocket::connect_to(port, 0, from)) {}

// Captures `this`, so the returned pump must not be used after this session is gone.
Pump ScriptedSession::pumper(double dt) {
    return [this, dt] { tick(dt); };
}

bool ScriptedSession::hello_and_response(const AuthHello& hello) {
    if (!wire.send_frame(murmel::FrameType::auth_hello, murmel::build_auth_hello(hello))) return false;
    auto response = wire.read_frame(pumper());
    // No frame, a frame of another type, or a response that does not verify all give false.
    return response && response->header.type == murmel::FrameType::auth_response &&
           peer.take_response(response->payload);
}

bool ScriptedSession::establish() {
    if (!hello_and_response(peer.hello())) return false;
    // The channel keys are derived before auth_complete leaves, so sealed frames can follow right
    // after it.
    if (!peer.establish(true)) return false;
    if (!wire.send_frame(murmel::FrameType::auth_complete, peer.complete())) return false;
    if (!established) return true;
    // Keeps ticking the manager until it reports this peer's node id as established.
    return pump_until([&] { return established(peer.node_id()); }, pumper());
}

}  // namespace murmel_testkit
