#pragma once
// A scripted initiator (a hand-driven peer) connected to a session manager
// under test, able to run the handshake straight or bent.

#include <cstdint>

#include "murmel/transport/support/recording_manager.h"
#include "murmel/transport/support/scripted_handshake.h"
#include "murmel/transport/support/wire_socket.h"

namespace murmel_testkit {

class ScriptedSession {
public:
    // Connects at once; `receive_buffer` other than 0 keeps the peer's TCP
    // window that small.
    explicit ScriptedSession(RecordingManager& node, uint8_t seed_fill = 0x66, int receive_buffer = 0);

    // Ticks the manager by `dt` per round.
    Pump pumper(double dt = 0.01);
    // Sends the hello and reads the response; true when it verified.
    bool hello_and_response(const AuthHello& hello);
    // A complete, valid handshake; true once the manager reports it established.
    bool establish();
    bool send(const Bytes& bytes) { return wire.send_bytes(bytes); }

    RecordingManager& node;
    ScriptedInitiator peer;
    WireSocket wire;
};

}  // namespace murmel_testkit
