#pragma once
// A scripted initiator (a hand-driven peer) connected to a session manager
// under test, able to run the handshake straight or bent.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "murmel/transport/support/recording_manager.h"
#include "murmel/transport/support/scripted_handshake.h"
#include "murmel/transport/support/wire_socket.h"

namespace murmel_testkit {

class ScriptedSession {
public:
    // Connects at once; `receive_buffer` other than 0 keeps the peer's TCP
    // window that small.
    explicit ScriptedSession(RecordingManager& node, uint8_t seed_fill = 0x66, int receive_buffer = 0);
    // Against a side under test that runs by itself (another process) on
    // 127.0.0.1:port: `tick` is called while waiting, and the handshake counts
    // as established once auth_complete has left.
    ScriptedSession(uint16_t port, std::function<void(double dt)> tick, uint8_t seed_fill = 0x66);
    // The same with an identity of any seed, connecting from the loopback
    // address `from` (127.0.0.1 when empty).
    ScriptedSession(uint16_t port, std::function<void(double dt)> tick, const std::array<uint8_t, 32>& seed,
                    const std::string& from);

    // Ticks the side under test by `dt` per round.
    Pump pumper(double dt = 0.01);
    // Sends the hello and reads the response; true when it verified.
    bool hello_and_response(const AuthHello& hello);
    // A complete, valid handshake; true once the manager reports it established.
    bool establish();
    bool send(const Bytes& bytes) { return wire.send_bytes(bytes); }

    std::function<void(double dt)> tick;
    // Whether the side under test reports the node established; empty: no way to ask.
    std::function<bool(uint64_t node_id)> established;
    ScriptedInitiator peer;
    WireSocket wire;
};

}  // namespace murmel_testkit
