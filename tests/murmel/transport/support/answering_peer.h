#pragma once
// A scripted peer that a transport under test finds by its announces and
// dials: it answers every dial with a valid handshake, as the responder, and
// then does with each session what its test says. Nothing waits: the test
// serves it between the transport's ticks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "murmel/transport/net/socket_handle.h"
#include "murmel/transport/support/scripted_handshake.h"
#include "murmel/transport/support/wire_socket.h"

namespace murmel_testkit {

class AnsweringPeer {
public:
    // One dial it took, and how far its handshake went.
    struct Connection {
        explicit Connection(WireSocket socket, const std::array<uint8_t, 32>& seed)
            : wire(std::move(socket)), keys(seed) {}
        WireSocket wire;
        ScriptedResponder keys;
        bool answered = false;  // the response went
        bool open = false;      // auth_complete came and verified
        bool told = false;      // the test heard of it
    };
    using OnOpen = std::function<void(Connection&)>;

    // `caps`: what its response announces (kProtocolCaps, or an earlier murmel's).
    AnsweringPeer(uint8_t seed_fill, uint32_t caps, std::string name = "mallory");

    // From now on it is another identity, of `seed`: what it announces and
    // how it answers the dials that come next (those under way keep theirs).
    void become(const std::array<uint8_t, 32>& seed);

    uint64_t node_id() const { return probe_.node_id(); }
    std::string fingerprint() const { return probe_.fingerprint(); }
    const std::array<uint8_t, 32>& seed() const { return seed_; }
    uint16_t port() const { return port_; }

    // One announce of it, with its listening port, to a discovery port on
    // 127.0.0.1.
    bool announce(uint16_t discovery_port);
    // Without waiting: takes the dials that came, answers the hellos that
    // came and checks the auth_completes, calling `on_open` once for each
    // connection whose handshake completed, after the frames that came with
    // its last step; counts the sealed frames that come on open ones, and
    // lets go of those that ended.
    void serve(const OnOpen& on_open = {});
    // Takes the dials that came and answers nothing, as a machine that
    // stalls: the kernel still completes each connection.
    void stall();

    // The goodbye that says the session ends to be made again at once, then
    // the end of the connection.
    static void say_back_and_close(Connection& connection);

    size_t dials() const { return dials_; }
    size_t sealed_frames() const { return sealed_; }
    size_t open_connections() const;

private:
    void accept_waiting();
    // False once its connection ended.
    bool advance(Connection& connection, const OnOpen& on_open);

    std::array<uint8_t, 32> seed_;
    ScriptedKeys probe_;
    uint32_t caps_;
    std::string name_;
    kelvane::plugin::murmel::net::SocketHandle listener_;
    uint16_t port_ = 0;
    kelvane::plugin::murmel::net::SocketHandle udp_;
    std::vector<std::unique_ptr<Connection>> connections_;
    size_t dials_ = 0;
    size_t sealed_ = 0;
};

}  // namespace murmel_testkit
