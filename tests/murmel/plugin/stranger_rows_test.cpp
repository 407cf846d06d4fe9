// Which peers' conversations the chat database keeps: a flood of announces
// with a new node id each, or a handshake anyone can make, writes nothing;
// the person's decision, a message to or from the peer, or a draft does.

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "murmel/store/peer_trust_store.h"
#include "tests/murmel/chat_app_fixture.h"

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

}  // namespace
}  // namespace murmel_test
