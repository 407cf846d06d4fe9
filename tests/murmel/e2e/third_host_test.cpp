// What two chatting hosts withstand from a third one on their network: a host
// that announces alice's node id cannot take her place, and the hostile-peer
// table's frames leave both hosts running and chatting.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "murmel/e2e/e2e_fixture.h"
#include "murmel/e2e/sqlite_rows.h"
#include "murmel/transport/net/ipv4.h"
#include "murmel/transport/net/udp_socket.h"
#include "murmel/transport/support/hostile_cases.h"
#include "tests/murmel/transport/endpoint_process.h"

namespace murmel_e2e {
namespace {

namespace murmel = kelvane::plugin::murmel;
using murmel_testkit::HostileCase;
using murmel_testkit::HostileTarget;
using murmel_testkit::ScriptedSession;
using testing::HasSubstr;
using testing::Not;

// The node id of the conversation row titled `title` in a tree.
uint64_t node_of_row(const std::string& tree, const std::string& title) {
    const std::regex row("row \\d+: \"(\\d+)\" \\| \"" + title + "\"");
    std::smatch m;
    return std::regex_search(tree, m, row) ? std::stoull(m[1]) : 0;
}

// Announces a node id and a TCP port under a name from this process, as any
// host on the network could, every `every` until stopped (at most `limit`).
class ForgedAnnounces {
public:
    ForgedAnnounces(uint64_t node, int port, const std::string& name, std::chrono::milliseconds every, int limit)
        : thread_([this, every, limit,
                   text = R"({"caps":7,"magic":"KM","name":")" + name + R"(","node_id":)" + std::to_string(node) +
                          R"(,"tcp_port":)" + std::to_string(port) + R"(,"v":1})"] {
              auto socket = murmel::net::udp_open_broadcast(0);
              for (int i = 0; i < limit && !stop_; ++i) {
                  EXPECT_TRUE(murmel::net::udp_send_to(socket, *murmel::net::parse_ipv4("127.255.255.255"), 43890,
                                                       text.data(), text.size()));
                  std::this_thread::sleep_for(every);
              }
          }) {}
    ~ForgedAnnounces() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The node id a host's murmel started its transport with; 0 when not found.
uint64_t node_of_log(const std::string& log) {
    const std::regex started("starting transport node_id=(\\d+)");
    std::smatch m;
    return std::regex_search(log, m, started) ? std::stoull(m[1]) : 0;
}

// Plays every case of the table that a host running by itself allows against
// the murmel listening on `port`, and checks the host ended each session for
// the case's reason.
void play_hostile_table(DevhostPeer& victim, int port) {
    ASSERT_GT(port, 0);
    for (const HostileCase& c : murmel_testkit::hostile_cases()) {
        if (c.needs_test_clock) continue;
        SCOPED_TRACE(c.name);
        ScriptedSession session(static_cast<uint16_t>(port),
                                [](double) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        ASSERT_TRUE(session.wire.valid());
        HostileTarget target{session, session.tick, [&] { return !session.wire.valid(); }};
        c.script(target);
        if (testing::Test::HasFatalFailure()) return;
        // The host ends the connection (or the script already did).
        EXPECT_TRUE(!session.wire.valid() || session.wire.wait_closed(session.pumper(), 60000));
        EXPECT_TRUE(victim.wait_log(std::string("session_closed reason=") + c.close_reason));
    }
}

TEST_F(TwoHosts, AThirdHostNeitherTakesAlicesPlaceNorStopsEitherHost) {
    start_alice();
    start_bob();
    trust_each_other();
    if (HasFatalFailure()) return;
    DevhostPeer& b = *bob_;
    ASSERT_TRUE(alice_->select_conversation("bob"));
    ASSERT_TRUE(b.select_conversation("alice"));

    // Hostile frames against both hosts; then they still chat.
    play_hostile_table(*alice_, alice_->listen_port());
    play_hostile_table(b, b.listen_port());
    if (HasFatalFailure()) return;
    ASSERT_TRUE(alice_->send("still here"));
    ASSERT_TRUE(b.wait("still here")) << b.transcript();
    ASSERT_TRUE(alice_->wait("Delivered")) << alice_->transcript();

    // A third host announces alice's node id while she is away.
    const uint64_t alice_node = node_of_row(b.tree(), "alice");
    ASSERT_NE(alice_node, 0u);
    stop(alice_);
    ASSERT_TRUE(b.wait("\"Offline\" style=3")) << b.transcript();
    murmel_test::EndpointProcess impostor({"--name", "alice", "--no-discovery", "--max-seconds", "300"});
    auto ready = impostor.wait_for_event("ready");
    ASSERT_TRUE(ready);
    const int impostor_port = (*ready)["tcp_port"].get<int>();
    // Bounded: at most three minutes of announces, five a second, for as long
    // as bob's waits below may take on a loaded machine.
    ForgedAnnounces announcer(alice_node, impostor_port, "alice", std::chrono::milliseconds(200), 900);
    // Bob dials the announced place and finds another key behind it.
    const bool refused = b.wait_log("auth_failed reason=node_id_mismatch");
    const bool seen = b.wait("\"Discovered\" style=3");
    announcer.stop();
    EXPECT_TRUE(refused) << b.transcript();
    EXPECT_TRUE(seen) << b.transcript();
    EXPECT_FALSE(impostor.wait_for_event("established", 500));
    const std::string tree = b.tree();
    EXPECT_THAT(tree, Not(HasSubstr("\"Connected\" style=3")));
    EXPECT_THAT(tree, Not(HasSubstr("Trust this peer?")));
    impostor.command("quit");
    EXPECT_EQ(impostor.wait_exit(60000), 0);
    // No trust row names the third host's key.
    EXPECT_EQ(sqlite_rows(b.murmel_dir() + "/peer_security.db",
                          "SELECT count(*) FROM peer_trust WHERE identity_kind = 1 AND identity_key = '" +
                              (*ready)["fingerprint"].get<std::string>() + "'"),
              std::vector<std::string>{"0"});

    // Alice comes back and the chat goes on where it was.
    DevhostPeer& a = start_alice();
    ASSERT_TRUE(a.select_conversation("bob"));
    ASSERT_TRUE(link_settled()) << a.transcript() << b.transcript();
    ASSERT_TRUE(a.send("back"));
    ASSERT_TRUE(b.wait("\"back\"")) << b.transcript();
    EXPECT_THAT(b.run("faults").value_or(std::vector<std::string>{}), testing::ElementsAre("(no faults)"));
    stop(alice_);
    stop(bob_);
}

// A third host announces a verified peer's node id and port under another
// name, ten times for each of her own announces, from before bob meets her to
// the end: the dialog, the row, the typing line and the notifications all keep
// the name her handshake proved.
TEST_F(TwoHosts, ANameAnnouncedForAVerifiedPeerNamesHerNowhere) {
    DevhostPeer& a = start_alice();
    const uint64_t alice_node = node_of_log(a.log());
    const int alice_port = a.listen_port();
    ASSERT_NE(alice_node, 0u);
    ASSERT_GT(alice_port, 0);
    // Bounded: at most 60 s of announces, five a second.
    ForgedAnnounces forger(alice_node, alice_port, "your-bank", std::chrono::milliseconds(200), 300);
    start_bob();
    trust_each_other();
    if (HasFatalFailure()) return;
    DevhostPeer& b = *bob_;
    ASSERT_TRUE(b.select_conversation("alice")) << b.transcript();
    ASSERT_TRUE(a.select_conversation("bob")) << a.transcript();
    ASSERT_TRUE(a.ok("type text_area: \"still typ\""));
    ASSERT_TRUE(b.wait("alice is typing...")) << b.transcript();
    // Two seconds of frames: ten forged announces reach bob meanwhile.
    ASSERT_TRUE(b.ok("frames 240"));
    const std::string tree = b.tree();
    EXPECT_THAT(tree, HasSubstr("alice is typing..."));
    EXPECT_THAT(tree, Not(HasSubstr("your-bank")));
    EXPECT_GE(b.conversation_row("alice"), 0) << tree;
    std::string notes;
    for (const std::string& line : b.run("notifications").value_or(std::vector<std::string>{})) notes += line + "\n";
    EXPECT_THAT(notes, HasSubstr("Trusted alice"));
    EXPECT_THAT(notes, Not(HasSubstr("your-bank")));
    EXPECT_EQ(sqlite_rows(b.murmel_dir() + "/peer_security.db",
                          "SELECT display_name, trust_state FROM peer_trust WHERE identity_kind = 1"),
              std::vector<std::string>{"alice|1"});
    forger.stop();
    EXPECT_THAT(b.run("faults").value_or(std::vector<std::string>{}), testing::ElementsAre("(no faults)"));
    stop(alice_);
    stop(bob_);
}

}  // namespace
}  // namespace murmel_e2e
