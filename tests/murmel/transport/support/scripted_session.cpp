#include "murmel/transport/support/scripted_session.h"

#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"

namespace murmel_testkit {

namespace murmel = kelvane::plugin::murmel;

ScriptedSession::ScriptedSession(RecordingManager& node_in, uint8_t seed_fill, int receive_buffer)
    : node(node_in), peer(seed_of(seed_fill)), wire(WireSocket::connect_to(node_in.port(), receive_buffer)) {}

Pump ScriptedSession::pumper(double dt) {
    return [this, dt] { node.tick(dt); };
}

bool ScriptedSession::hello_and_response(const AuthHello& hello) {
    if (!wire.send_frame(murmel::FrameType::auth_hello, murmel::build_auth_hello(hello))) return false;
    auto response = wire.read_frame(pumper());
    return response && response->header.type == murmel::FrameType::auth_response &&
           peer.take_response(response->payload);
}

bool ScriptedSession::establish() {
    if (!hello_and_response(peer.hello())) return false;
    if (!peer.establish(true)) return false;
    if (!wire.send_frame(murmel::FrameType::auth_complete, peer.complete())) return false;
    return pump_until([&] { return node.manager.is_established(peer.node_id()); }, pumper());
}

}  // namespace murmel_testkit
