// Which peers' conversations and trust rows the databases keep: a flood of
// announces with a new node id each, or a handshake anyone can make, writes
// nothing; the person's decision, a message to or from the peer, or a draft
// does. A stranger that dials in with a new identity for each session, over
// loopback against the real transport, adds no trust row, and is asked about
// as before.

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "murmel/protocol/frame.h"
#include "murmel/store/peer_trust_store.h"
#include "murmel/transport/lan_transport_impl.h"
#include "murmel/transport/net/ipv4.h"
#include "murmel/transport/net/udp_socket.h"
#include "tests/murmel/chat_app_fixture.h"
#include "tests/murmel/plugin/loopback_chat_app.h"
#include "tests/murmel/transport/support/scripted_session.h"
#include "tests/murmel/transport/support/test_identity.h"
#include "tests/murmel/transport/support/wire_socket.h"

namespace murmel_test {
namespace {

const std::string kRowsFpAnn = std::string(32, 'a') + std::string(63, '1');
const std::string kRowsFpBob = std::string(32, 'b') + std::string(63, '2');
constexpr int32_t kRowsVerified = 1;
constexpr uint64_t kRowsAnn = 501;
constexpr uint64_t kRowsBob = 502;
constexpr uint64_t kRowsCarol = 503;

class StrangerRows : public ChatAppTest {
protected:
    std::vector<uint64_t> stored() {
        std::vector<uint64_t> ids;
        for (const Conversation& c : app().chat_store().load_conversations()) ids.push_back(c.id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Peers announced only: a list of `count` new node ids from `first`.
    static std::vector<PeerInfo> announced(uint64_t first, size_t count) {
        std::vector<PeerInfo> list = {make_peer(0, "me", kLinkSelf, "")};
        for (uint64_t id = first; id < first + count; ++id) list.push_back(make_peer(id, "flood", kLinkDiscovered, ""));
        return list;
    }
};

// 1,024 node ids announced in eight lists of 128 (as discovery's table turns
// over): none is stored, and the rows in memory are those of the list.
TEST_F(StrangerRows, AnnouncesWriteNoConversation) {
    start();
    for (uint64_t round = 0; round < 8; ++round) {
        transport().peer_list = announced(10000 + 128 * round, 128);
        frame();
        frame();
        // The selected one stays while it is shown.
        EXPECT_LE(app().model().conversations().size(), 129u) << round;
    }
    EXPECT_TRUE(stored().empty());
    transport().peer_list = announced(0, 0);
    frame();
    EXPECT_LE(app().model().conversations().size(), 1u);

    stop();
    start();
    frame();
    EXPECT_TRUE(app().model().conversations().empty());
}

// Ann and Bob each complete a handshake, and Carol is announced: nothing is
// stored until the person trusts Ann, blocks Bob, and a message comes from
// Carol; a draft left in another's conversation keeps it too.
TEST_F(StrangerRows, ADecisionAMessageOrADraftKeepsTheConversation) {
    start();
    transport().peer_list = {make_peer(0, "me", kLinkSelf, ""), make_peer(kRowsAnn, "Ann", kLinkConnected, kRowsFpAnn),
                             make_peer(kRowsBob, "Bob", kLinkConnected, kRowsFpBob),
                             make_peer(kRowsCarol, "Carol", kLinkDiscovered, "")};
    transport().sessions = {kRowsAnn, kRowsBob};
    frame();
    frame();
    EXPECT_TRUE(stored().empty()) << "a handshake alone keeps nothing";
    EXPECT_EQ(app().model().conversations().size(), 3u);

    ASSERT_TRUE(app().trust_store().set_trust_state(kRowsVerified, kRowsFpAnn, TrustState::trusted));
    frame();
    EXPECT_EQ(stored(), std::vector<uint64_t>{kRowsAnn});
    ASSERT_TRUE(app().trust_store().set_trust_state(kRowsVerified, kRowsFpBob, TrustState::blocked));
    frame();
    EXPECT_EQ(stored(), (std::vector<uint64_t>{kRowsAnn, kRowsBob}));

    transport().queue_message(peer_message(77, kRowsCarol, "Carol", "hello"));
    frame();
    EXPECT_EQ(stored(), (std::vector<uint64_t>{kRowsAnn, kRowsBob, kRowsCarol}));

    // Dan is announced; the person writes him a message, which cannot go.
    transport().peer_list.push_back(make_peer(504, "Dan", kLinkDiscovered, ""));
    frame();
    app().select_conversation(504);
    app().set_draft("are you there", 0);
    app().send_composed_message();
    EXPECT_EQ(stored(), (std::vector<uint64_t>{kRowsAnn, kRowsBob, kRowsCarol, 504}));
    EXPECT_EQ(app().chat_store().load_messages(504, 10, 0).size(), 1u);

    // Eve is announced; a draft is left in her conversation.
    transport().peer_list.push_back(make_peer(505, "Eve", kLinkDiscovered, ""));
    frame();
    app().select_conversation(505);
    app().set_draft("later", 5);
    app().select_conversation(kRowsAnn);
    EXPECT_EQ(stored(), (std::vector<uint64_t>{kRowsAnn, kRowsBob, kRowsCarol, 504, 505}));
    EXPECT_EQ(app().chat_store().load_draft(505).text, "later");

    // All gone from the network, and murmel started again: the kept rows stay.
    transport().peer_list = {make_peer(0, "me", kLinkSelf, "")};
    frame();
    stop();
    start();
    frame();
    EXPECT_EQ(app().model().conversations().size(), 5u);
}

// ---- a stranger with a new identity for each session ----

class StrangerIdentities : public LoopbackChatApp {
protected:
    // Every row of the trust database, read as another process would.
    int64_t trust_rows() {
        sqlite3* db = nullptr;
        int64_t rows = -1;
        sqlite3_stmt* count = nullptr;
        if (sqlite3_open(trust_db_path().c_str(), &db) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "SELECT count(*) FROM peer_trust", -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            rows = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
        sqlite3_close(db);
        return rows;
    }

    // Identity `n` announces itself from 127.0.0.(2 + n), with no port to
    // dial, then dials in from there and completes its handshake; the host
    // runs a frame with it listed connected and verified. Its session, or
    // none when the host never found or established it.
    std::unique_ptr<murmel_testkit::ScriptedSession> arrive(uint64_t n) {
        const std::string from = "127.0.0." + std::to_string(2 + n);
        const auto seed = murmel_testkit::seed_numbered(5000 + n);
        const uint64_t id = murmel_testkit::ScriptedInitiator(seed).node_id();
        const net::SocketHandle udp = murmel_testkit::udp_socket_from(from);
        const std::string announce =
            R"({"caps":31,"magic":"KM","name":"mallory","node_id":)" + std::to_string(id) + R"(,"tcp_port":0,"v":1})";
        if (!net::udp_send_to(udp, *net::parse_ipv4("127.0.0.1"), udp_.port(), announce.data(), announce.size()))
            return nullptr;
        if (!rounds_until([&] { return real_->discovery().find(id) != nullptr; })) return nullptr;
        auto session = std::make_unique<murmel_testkit::ScriptedSession>(
            real_->listen_port(), [this](double) { frame(0.02); }, seed, from);
        session->established = [this](uint64_t node) { return real_->sessions().is_established(node); };
        if (!session->establish()) return nullptr;
        frame(0.02);
        return session;
    }
    // The stranger says goodbye and goes; true once the host let it go.
    bool leave(murmel_testkit::ScriptedSession& session) {
        const uint64_t id = session.peer.node_id();
        if (!session.wire.send_frame(FrameType::goodbye, "{}")) return false;
        session.wire.close();
        return rounds_until([&] { return !real_->sessions().has_session(id); });
    }
    bool rounds_until(const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) frame(0.02);
        return done();
    }
    // The host's list entry of the node, or null.
    const PeerInfo* listed(uint64_t id) {
        for (const PeerInfo& peer : app().model().peers())
            if (peer.node_id == id) return &peer;
        return nullptr;
    }
    size_t asked() {
        const std::vector<std::string> lines = log_texts();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), "Asking whether to trust mallory"));
    }
};

// Twelve identities, each announced, dialled in and verified, asked about and
// gone: the trust database holds no more rows than before. What the person
// sees is as it was: each is listed connected, undecided, with chat and
// attachment permissions, and asked about; a decision still writes its rows.
TEST_F(StrangerIdentities, ANewIdentityForEachSessionAddsNoTrustRow) {
    constexpr uint64_t kIdentities = 12;
    const int64_t before = trust_rows();
    ASSERT_GE(before, 0);
    for (uint64_t n = 0; n < kIdentities; ++n) {
        SCOPED_TRACE("identity " + std::to_string(n));
        const auto session = arrive(n);
        ASSERT_NE(session, nullptr);
        const PeerInfo* peer = listed(session->peer.node_id());
        ASSERT_NE(peer, nullptr);
        EXPECT_EQ(peer->link_state, kLinkConnected);
        EXPECT_EQ(peer->verified_fingerprint, session->peer.fingerprint());
        EXPECT_EQ(peer->trust_badge, 0);
        EXPECT_EQ(peer->permissions, kPermissionsAll);
        EXPECT_EQ(asked(), n + 1);
        ASSERT_TRUE(leave(*session));
        EXPECT_EQ(trust_rows(), before);
    }

    // One more stays, and the person trusts it: its rows, verified and as
    // announced, are written.
    const auto session = arrive(kIdentities);
    ASSERT_NE(session, nullptr);
    app().select_conversation(session->peer.node_id());
    ASSERT_TRUE(host().calls().run_command("murmel.trust_peer"));
    EXPECT_EQ(notifications().back().message, "Trusted mallory");
    EXPECT_EQ(trust_rows(), before + 2);
    EXPECT_EQ(app().trust_store().get(kRowsVerified, session->peer.fingerprint()).trust_state, 1);
}

}  // namespace
}  // namespace murmel_test
