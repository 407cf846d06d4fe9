// murmel's log says what its transport did, with the real transport: the
// ports it opened (the TCP one whichever the system gave), a start without
// discovery, and a file that could not be offered.
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "murmel/transport/lan_transport_impl.h"
#include "murmel/transport/net/socket_handle.h"
#include "tests/murmel/chat_app_fixture.h"
#include "tests/support/held_ports.h"

namespace murmel_test {
namespace {

using testing::Contains;
using testing::Not;
using testing::StartsWith;

// Checks the transport's log lines by starting the chat app on a real LAN transport. start_on
// swaps the fixture's transport factory for one that finds peers on a chosen UDP port, then calls
// start(). The tests then read log_texts() and match notices, taking the TCP port from the online
// notice because the system picks it. One test runs twice, once with a free discovery port and
// once with a port already bound; the other drops a file for a demo peer that never connected.
class TransportLog : public ChatAppTest {
protected:
    // The broadcast setting is held in a fixture member, so every start within one test sees the
    // same value.
    TransportLog() : broadcast_("KELVANE_MURMEL_BROADCAST", "127.255.255.255") {}

    // Starts the app on a real transport that finds peers on `udp_port`.
    void start_on(uint16_t udp_port) {
        // The lambda captures the port by value, so it stays valid after start_on returns; start()
        // then builds the transport through this factory.
        make_transport = [udp_port]() -> std::unique_ptr<LanTransport> {
            LanTransportOptions on_port;
            on_port.discovery_port = udp_port;
            return create_lan_transport(on_port);
        };
        start();
    }

    // The port the transport reported listening on, as its own notice says.
    static std::string listening_port(const std::vector<std::string>& lines) {
        // regex_match must cover the whole line, so a notice with extra text around it does not
        // count. The first matching line wins, and an empty result means none was found, which
        // callers assert against.
        const std::regex notice(R"(transport: Murmel online\. Listening on TCP port (\d+)\.)");
        std::smatch m;
        for (const std::string& line : lines) {
            if (std::regex_match(line, m, notice)) return m[1].str();
        }
        return {};
    }

private:
    ScopedEnv broadcast_;
};

TEST_F(TransportLog, TheStartSaysWhichPortsAreOpenAndWhenDiscoveryIsNot) {
    struct Case {
        const char* name;
        bool udp_taken;
    };
    for (const Case c : {Case{"discovery", false}, Case{"discovery port taken", true}}) {
        SCOPED_TRACE(c.name);
        // Bound without SO_REUSEADDR, a port cannot be shared.
        net::SocketHandle taken(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in any{};
        any.sin_family = AF_INET;
        // Port 0 on the any-address lets the system choose a free UDP port. local_port reads it
        // back so the taken case can aim discovery at a port already in use.
        ASSERT_EQ(::bind(taken.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
        kelvane::test_support::HeldUdpPort free_port;
        const uint16_t udp = c.udp_taken ? net::local_port(taken) : free_port.port();
        ASSERT_NE(udp, 0);
        // The loop starts twice in one fixture, so lines logged before this start are cut off.
        // Without that, the second case could match the first case's notices.
        const size_t earlier = log_texts().size();
        start_on(udp);

        const std::vector<std::string> all = log_texts();
        const std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(earlier), all.end());
        const std::string tcp = listening_port(lines);
        ASSERT_FALSE(tcp.empty());
        EXPECT_THAT(lines, Contains("starting transport node_id=" + std::to_string(app().model().config().node_id)));
        if (c.udp_taken) {
            EXPECT_THAT(lines, Contains("transport started without discovery (no UDP port to find peers on); "
                                        "listening on TCP port " +
                                        tcp));
            // With discovery down, the plain success notice must be absent, not only the fallback
            // notice present.
            EXPECT_THAT(lines, Not(Contains(StartsWith("transport started OK"))));
        } else {
            EXPECT_THAT(lines, Contains("transport started OK: finding peers on UDP port " + std::to_string(udp) +
                                        ", listening on TCP port " + tcp));
        }
        // Stopping here lets the next case start a fresh transport on its own port.
        stop();
    }
}

TEST_F(TransportLog, AFileForAPeerNotConnectedIsSaidNotSent) {
    kelvane::test_support::HeldUdpPort udp;
    ASSERT_NE(udp.port(), 0);
    start_on(udp.port());
    ASSERT_TRUE(host().calls().run_command("murmel.toggle_panel"));
    app().add_demo_peer();
    frame();
    const std::string path = data_dir() + "/notes.txt";
    // The unnamed stream is destroyed at the end of the statement, closing the file so its
    // contents are written before the drop.
    std::ofstream(path) << "some notes";
    ASSERT_TRUE(user().drop_files(app().panel_id(), {path}));

    const std::vector<std::string> lines = log_texts();
    // The refusal is found first, and the not-sent line is searched only from there on, so the
    // order of the two lines is pinned too.
    const auto refused = std::find(lines.begin(), lines.end(), "begin_blob_upload: peer not connected");
    ASSERT_NE(refused, lines.end());
    EXPECT_NE(std::find(refused, lines.end(), "attachment not sent: notes.txt (peer not connected)"), lines.end());
    EXPECT_THAT(lines, Not(Contains("attachment sent: notes.txt")));
    EXPECT_THAT(lines, Not(Contains("attachment offered: notes.txt")));
}

}  // namespace
}  // namespace murmel_test
