// What the sessions report is handled while handling it makes them report
// more: the close of one peer's session, handled, disconnects other peers,
// and each disconnect handles the close it made at once. Every close is
// handled once, with its own facts, and no list of reports is emptied or
// written over while it is gone through.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "murmel/transport/support/transport_node.h"
#include "tests/support/held_ports.h"

namespace {

using namespace murmel_testkit;
namespace murmel = kelvane::plugin::murmel;

struct NestedCase {
    const char* name;
    // The peers alice disconnects, in this order, while bob's close is handled.
    std::vector<std::string> disconnected_meanwhile;
};

class DisconnectWhileACloseIsHandled : public testing::TestWithParam<NestedCase> {};

size_t count_notices(const TransportNode& node, const std::string& text) {
    return static_cast<size_t>(
        std::count_if(node.record.notices.begin(), node.record.notices.end(),
                      [&](const murmel::ChatMessage& notice) { return text_of(notice) == text; }));
}

// alice, bob and the peers of the case, each trusting every other; alice
// disconnects bob, and her close observer (as a part handling the close
// would) disconnects the others while bob's close is handled.
TEST_P(DisconnectWhileACloseIsHandled, EveryCloseIsHandledOnceWithItsOwnPeer) {
    const NestedCase& c = GetParam();
    const kelvane::test_support::HeldUdpPort discovery;
    std::vector<std::string> names{"alice", "bob"};
    names.insert(names.end(), c.disconnected_meanwhile.begin(), c.disconnected_meanwhile.end());
    std::vector<std::unique_ptr<TransportNode>> nodes;
    std::vector<TransportNode*> all;
    for (size_t i = 0; i < names.size(); ++i) {
        nodes.push_back(std::make_unique<TransportNode>(static_cast<uint8_t>(0x11 * (i + 1)), names[i],
                                                        options_on(discovery.port())));
        all.push_back(nodes.back().get());
    }
    for (TransportNode* node : all) ASSERT_TRUE(node->start());
    for (TransportNode* node : all) {
        for (TransportNode* other : all) {
            if (other != node) node->trust(*other);
        }
    }
    TransportNode& alice = *all[0];
    TransportNode& bob = *all[1];
    ASSERT_TRUE(pump_nodes(all, [&] {
        return std::all_of(all.begin() + 1, all.end(), [&](const TransportNode* peer) {
            return alice.established_with(*peer) && peer->established_with(alice);
        });
    }));
    alice.take_reports();

    std::vector<uint64_t> closed;
    alice.transport->set_close_observer([&](uint64_t node, const std::string& reason) {
        EXPECT_EQ(reason, "trust_enforcement");
        closed.push_back(node);
        if (node != bob.node_id()) return;
        for (size_t i = 2; i < all.size(); ++i) alice.transport->disconnect_peer(all[i]->node_id());
    });
    alice.transport->disconnect_peer(bob.node_id());
    alice.take_reports();

    // Bob's close first, then each disconnected meanwhile, in order; once each.
    std::vector<uint64_t> expected;
    for (size_t i = 1; i < all.size(); ++i) expected.push_back(all[i]->node_id());
    EXPECT_EQ(closed, expected);
    for (size_t i = 1; i < all.size(); ++i) {
        const TransportNode& peer = *all[i];
        EXPECT_FALSE(alice.transport->sessions().has_session(peer.node_id())) << names[i];
        EXPECT_EQ(count_notices(alice, "Lost connection to " + names[i] + "."), 1u) << names[i];
        EXPECT_EQ(alice.record.count_logs("trust_enforcement action=disconnect peer=" + std::to_string(peer.node_id())),
                  1u)
            << names[i];
    }
    EXPECT_EQ(alice.record.count_logs("session_closed reason=trust_enforcement"), all.size() - 1);
    // Each close waits out a back-off of its own peer's.
    for (size_t i = 1; i < all.size(); ++i) {
        const auto state = alice.transport->connect_states().find(all[i]->node_id());
        ASSERT_NE(state, alice.transport->connect_states().end()) << names[i];
        EXPECT_EQ(state->second.state, murmel::ConnectState::backing_off) << names[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Nested, DisconnectWhileACloseIsHandled,
                         testing::Values(NestedCase{"AThirdPeer", {"carol"}},
                                         NestedCase{"TwoMorePeersOneAfterTheOther", {"carol", "dave"}}),
                         [](const testing::TestParamInfo<NestedCase>& info) { return std::string(info.param.name); });

}  // namespace
