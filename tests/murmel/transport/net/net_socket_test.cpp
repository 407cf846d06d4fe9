// The socket layer's promises that the host relies on: no descriptor leaks
// into child processes, connects never block, and a read tells a peer that
// closed or left from a broken link.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include "murmel/transport/net/socket_handle.h"
#include "murmel/transport/net/tcp_socket.h"
#include "murmel/transport/net/udp_socket.h"
#include "tests/support/wait_until.h"

namespace {

namespace net = kelvane::plugin::murmel::net;

bool close_on_exec(const net::SocketHandle& socket) {
    const int flags = fcntl(socket.get(), F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}

bool non_blocking(const net::SocketHandle& socket) {
    const int flags = fcntl(socket.get(), F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

TEST(NetSockets, EverySocketIsCloseOnExecAndNonBlocking) {
    net::SocketHandle listener = net::tcp_listen(0, 8);
    ASSERT_TRUE(listener.valid());
    const uint16_t port = net::local_port(listener);
    ASSERT_NE(port, 0);
    auto started = net::tcp_connect_start("127.0.0.1", port);
    ASSERT_NE(started.status, net::ConnectStatus::failed);
    std::optional<net::AcceptedConnection> accepted;
    for (int i = 0; i < 1000 && !accepted; ++i) accepted = net::tcp_accept(listener);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->peer_ip, "127.0.0.1");
    net::SocketHandle udp = net::udp_open_broadcast(0);
    ASSERT_TRUE(udp.valid());

    for (const net::SocketHandle* socket : {&listener, &started.socket, &accepted->socket, &udp}) {
        EXPECT_TRUE(close_on_exec(*socket));
        EXPECT_TRUE(non_blocking(*socket));
    }
}

TEST(NetSockets, ConnectInProgressIsNotAFailure) {
    net::SocketHandle listener = net::tcp_listen(0, 8);
    auto started = net::tcp_connect_start("127.0.0.1", net::local_port(listener));
    EXPECT_TRUE(started.status == net::ConnectStatus::in_progress || started.status == net::ConnectStatus::connected);
    EXPECT_TRUE(started.socket.valid());
    EXPECT_EQ(net::tcp_connect_start("not-an-address", 1).status, net::ConnectStatus::failed);
}

TEST(NetSockets, EmptySocketReadsWouldBlock) {
    net::SocketHandle listener = net::tcp_listen(0, 8);
    auto started = net::tcp_connect_start("127.0.0.1", net::local_port(listener));
    std::optional<net::AcceptedConnection> accepted;
    for (int i = 0; i < 1000 && !accepted; ++i) accepted = net::tcp_accept(listener);
    ASSERT_TRUE(accepted);
    char buffer[16];
    EXPECT_EQ(net::socket_receive(accepted->socket, buffer, sizeof buffer).status, net::IoStatus::would_block);
    EXPECT_FALSE(net::tcp_accept(listener).has_value());
    net::SocketHandle udp = net::udp_open_broadcast(0);
    EXPECT_EQ(net::udp_receive(udp, buffer, sizeof buffer).status, net::DatagramStatus::none);
}

// The peer's program ends: in order when it had read everything, with a
// reset from its system when bytes to it were still unread. Both are the
// peer leaving, which a read says; neither would block.
TEST(NetSockets, AReadTellsThatThePeerClosedOrLeftWithDataUnread) {
    for (const bool unread : {false, true}) {
        net::SocketHandle listener = net::tcp_listen(0, 8);
        auto started = net::tcp_connect_start("127.0.0.1", net::local_port(listener));
        std::optional<net::AcceptedConnection> accepted;
        ASSERT_TRUE(
            kelvane::test_support::wait_until([&] { return (accepted = net::tcp_accept(listener)).has_value(); }));
        if (unread) {
            ASSERT_EQ(net::socket_send(accepted->socket, "x", 1).status, net::IoStatus::done);
        }
        if (unread) {
            // The byte must have reached the peer's socket before it closes.
            ASSERT_TRUE(kelvane::test_support::wait_until([&] {
                int waiting = 0;
                return ::ioctl(started.socket.get(), FIONREAD, &waiting) == 0 && waiting == 1;
            }));
        }
        started.socket.close();
        net::IoResult result;
        char buffer[16];
        ASSERT_TRUE(kelvane::test_support::wait_until([&] {
            result = net::socket_receive(accepted->socket, buffer, sizeof buffer);
            return result.status != net::IoStatus::would_block;
        }));
        EXPECT_EQ(result.status, unread ? net::IoStatus::failed : net::IoStatus::closed) << "unread " << unread;
        EXPECT_EQ(result.reset_by_peer, unread);
    }
}

}  // namespace
