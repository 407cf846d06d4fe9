// Nothing a closing connection takes with it is lost: two transports that
// dial each other at once and write the moment they are connected, a lost
// acknowledgement, messages that never left, a file offered on a connection
// that closes; and the list of what waits for an acknowledgement.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "murmel/transport/support/transport_node.h"
#include "murmel/transport/unacknowledged_messages.h"

namespace {

using namespace murmel_testkit;
namespace murmel = kelvane::plugin::murmel;
using murmel::UnacknowledgedMessages;

// ---- the list ----

std::vector<std::string> sent_by(UnacknowledgedMessages& list, uint64_t peer, size_t limit) {
    std::vector<std::string> sent;
    list.send_waiting(peer, limit, [&](const std::string& payload) {
        sent.push_back(payload);
        return true;
    });
    return sent;
}

std::vector<std::string> names(int from, int to) {
    std::vector<std::string> list;
    for (int i = from; i <= to; ++i) list.push_back("m" + std::to_string(i));
    return list;
}

TEST(UnacknowledgedMessages, ANewSessionTakesEachWaitingMessageOnceOldestFirstWithinItsWindow) {
    UnacknowledgedMessages list;
    for (int id = 1; id <= 70; ++id) list.add(7, static_cast<uint64_t>(id), "m" + std::to_string(id), false);
    list.add(8, 100, "another peer's", false);
    list.begin_session(7);
    EXPECT_EQ(sent_by(list, 7, UnacknowledgedMessages::kResendWindow), names(1, 64));
    // What the window held back goes as acknowledgements make room.
    EXPECT_EQ(sent_by(list, 7, 100), names(65, 70));
    EXPECT_TRUE(sent_by(list, 7, 100).empty()) << "each goes once per session";
    list.begin_session(7);
    EXPECT_EQ(sent_by(list, 7, 100), names(1, 70));
    EXPECT_EQ(list.waiting_for(8), 1u);
}

TEST(UnacknowledgedMessages, WhatWentOnTheCurrentSessionWaitsForTheNext) {
    UnacknowledgedMessages list;
    list.begin_session(7);
    list.add(7, 1, "m1", true);
    list.add(7, 2, "m2", false);
    EXPECT_EQ(sent_by(list, 7, 10), names(2, 2));
    list.begin_session(7);
    EXPECT_EQ(sent_by(list, 7, 10), names(1, 2));
}

TEST(UnacknowledgedMessages, OnlyThePeerItWentToAcknowledgesItAndOnlyOnce) {
    UnacknowledgedMessages list;
    list.add(7, 1, "m1", false);
    EXPECT_FALSE(list.acknowledge(8, 1));
    EXPECT_FALSE(list.acknowledge(7, 2));
    EXPECT_TRUE(list.acknowledge(7, 1));
    EXPECT_FALSE(list.acknowledge(7, 1));
    EXPECT_EQ(list.size(), 0u);
}

TEST(UnacknowledgedMessages, ARefusedSendEndsThePassAndWhatItHeldWaits) {
    UnacknowledgedMessages list;
    for (uint64_t id = 1; id <= 3; ++id) list.add(7, id, "m" + std::to_string(id), false);
    list.begin_session(7);
    int offered = 0;
    EXPECT_EQ(list.send_waiting(7, 10, [&](const std::string&) { return ++offered == 1; }), 1u);
    EXPECT_EQ(offered, 2);
    EXPECT_EQ(sent_by(list, 7, 10), names(2, 3));
}

TEST(UnacknowledgedMessages, PastItsBoundTheOldestIsForgotten) {
    UnacknowledgedMessages list;
    const uint64_t bound = UnacknowledgedMessages::kMaxMessages;
    for (uint64_t id = 1; id <= bound; ++id) ASSERT_EQ(list.add(7, id, "m", false), 0u);
    // A known id keeps its place and makes no room.
    EXPECT_EQ(list.add(7, 1, "m", false), 0u);
    EXPECT_EQ(list.add(7, bound + 1, "m", false), 1u);
    EXPECT_EQ(list.size(), bound);
    EXPECT_FALSE(list.acknowledge(7, 1));
    EXPECT_TRUE(list.acknowledge(7, 2));
}

// ---- two transports ----

enum class Writers { smaller, larger, both };

struct DialCase {
    const char* name;
    bool alice_smaller;  // alice dials first; she has the smaller node id or the larger
    Writers writers;     // who writes the moment a connection is established
};

// Identity seeds for alice and bob that give alice the smaller node id or the larger one.
std::pair<uint8_t, uint8_t> seeds_for(bool alice_smaller) {
    const bool first_smaller = make_identity(0x11)->identity.node_id < make_identity(0x22)->identity.node_id;
    return first_smaller == alice_smaller ? std::make_pair<uint8_t, uint8_t>(0x11, 0x22)
                                          : std::make_pair<uint8_t, uint8_t>(0x22, 0x11);
}

// Both started, each knowing the other, neither connected yet; the next tick
// of each dials the other. Each blocks the other until both have heard the
// other's announce, so neither can dial before the other could.
bool known_to_each_other(NodePair& p) {
    p.a.trust(p.b, murmel::TrustState::blocked);
    p.b.trust(p.a, murmel::TrustState::blocked);
    if (!p.a.start() || !p.b.start()) return false;
    const bool known = p.pump([&] {
        return p.a.transport->discovery().contains(p.b.node_id()) && p.b.transport->discovery().contains(p.a.node_id());
    });
    p.a.trust(p.b);
    p.b.trust(p.a);
    return known && p.a.transport->sessions().session_count() == 0 && p.b.transport->sessions().session_count() == 0;
}

// Alice dials bob, then bob dials alice while alice's connection is only
// accepted on his side: two connections between them, one of which each side
// must close.
void dial_at_once(NodePair& p) {
    p.a.tick();
    ASSERT_TRUE(p.a.transport->sessions().has_session(p.b.node_id()));
    p.b.tick();
    ASSERT_TRUE(p.b.transport->sessions().has_session(p.a.node_id()));
    EXPECT_EQ(p.a.record.count_logs("connecting to bob"), 1u);
    EXPECT_EQ(p.b.record.count_logs("connecting to alice"), 1u);
}

// Ticks both for a while longer, so a second delivery or report would show.
void settle(NodePair& p) {
    for (int i = 0; i < 100; ++i) p.pump([] { return false; }, 1);
}

size_t delivered_reports(const TransportNode& node, uint64_t id) {
    const auto states = node.record.states_of(id);
    return static_cast<size_t>(std::count(states.begin(), states.end(), murmel::kDeliveryDelivered));
}

size_t arrivals(const TransportNode& node, uint64_t id) {
    return static_cast<size_t>(std::count_if(node.record.messages.begin(), node.record.messages.end(),
                                             [&](const murmel::ChatMessage& m) { return m.id == id; }));
}

class DialingAtOnce : public testing::TestWithParam<DialCase> {};

TEST_P(DialingAtOnce, WhatEachWritesAtConnectArrivesOnceAndShowsDelivered) {
    const auto [alice_seed, bob_seed] = seeds_for(GetParam().alice_smaller);
    NodePair p(alice_seed, bob_seed);
    TransportNode& smaller = p.a.node_id() < p.b.node_id() ? p.a : p.b;
    TransportNode& larger = &smaller == &p.a ? p.b : p.a;
    ASSERT_EQ(&smaller == &p.a, GetParam().alice_smaller);
    ASSERT_TRUE(known_to_each_other(p));

    // Each writer writes into the first connection that is established on its
    // side, the moment it is: as a user does who sends when "Connected" shows.
    std::map<const TransportNode*, uint64_t> written;
    auto write_on_connect = [&](TransportNode& writer, TransportNode& reader) {
        writer.on_notice = [&](const std::string& notice) {
            if (notice.rfind("Connected to ", 0) != 0 || written.count(&writer) != 0) return;
            written[&writer] = writer.send_text(reader, "from " + writer.config.username);
            EXPECT_EQ(writer.last_outcome, murmel::SendOutcome::sent);
        };
    };
    const Writers writers = GetParam().writers;
    if (writers != Writers::larger) write_on_connect(smaller, larger);
    if (writers != Writers::smaller) write_on_connect(larger, smaller);
    const size_t expected = writers == Writers::both ? 2 : 1;

    dial_at_once(p);
    auto all_delivered = [&] {
        if (written.size() != expected) return false;
        for (const auto& [writer, id] : written) {
            if (delivered_reports(*writer, id) == 0) return false;
        }
        return true;
    };
    ASSERT_TRUE(p.pump(all_delivered)) << "written " << written.size() << " of " << expected;
    settle(p);

    for (const auto& [writer, id] : written) {
        const TransportNode& reader = writer == &p.a ? p.b : p.a;
        SCOPED_TRACE(writer->config.username);
        EXPECT_EQ(arrivals(reader, id), 1u);
        EXPECT_EQ(delivered_reports(*writer, id), 1u);
        EXPECT_EQ(writer->record.states_of(id).front(), murmel::kDeliverySent);
    }
    // There were two connections, and one is left on each side.
    EXPECT_GE(p.a.record.count_logs("duplicate_resolved") + p.b.record.count_logs("duplicate_resolved"), 1u);
    EXPECT_EQ(p.a.transport->sessions().session_count(), 1u);
    EXPECT_EQ(p.b.transport->sessions().session_count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DialingAtOnce,
                         testing::Values(DialCase{"AliceSmallerSheWrites", true, Writers::smaller},
                                         DialCase{"AliceSmallerBobWrites", true, Writers::larger},
                                         DialCase{"AliceSmallerBothWrite", true, Writers::both},
                                         DialCase{"AliceLargerBobWrites", false, Writers::smaller},
                                         DialCase{"AliceLargerSheWrites", false, Writers::larger},
                                         DialCase{"AliceLargerBothWrite", false, Writers::both}),
                         [](const testing::TestParamInfo<DialCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// A file offered the moment the larger side is connected may go into the
// connection that side then closes as a duplicate. The transfer is not
// offered again: like any transfer whose connection is lost it fails, and
// says so, on the side that offered it; it never waits for ever. The chat
// message that names the file goes again like any other.
TEST(DialingAtOnce, AFileOfferedAtConnectEndsOnceAndItsMessageArrivesOnce) {
    const auto [alice_seed, bob_seed] = seeds_for(true);
    NodePair p(alice_seed, bob_seed);
    TransportNode& larger = p.b;
    ASSERT_TRUE(known_to_each_other(p));

    const uint64_t blob = larger.blob_store.import_file(larger.dir.write("notes.txt", std::string(5000, 'n')));
    ASSERT_NE(blob, 0u);
    const murmel::BlobRecord record = larger.blob_store.get(blob);
    uint64_t message_id = 0;
    larger.on_notice = [&](const std::string& notice) {
        if (notice.rfind("Connected to ", 0) != 0 || message_id != 0) return;
        murmel::ChatMessage message;
        message.id = 0xF11E;
        message.conversation_id = p.a.node_id();
        message.created_at_ms = 1;
        murmel::Attachment attachment;
        attachment.blob_id = blob;
        attachment.text = record.filename;
        message.parts.emplace_back(murmel::FilePart{attachment});
        EXPECT_EQ(larger.transport->send_chat_message(message), murmel::SendOutcome::sent);
        larger.transport->begin_blob_upload(blob, p.a.node_id(), p.a.node_id(), message.id, record.filename, record);
        message_id = message.id;
    };

    dial_at_once(p);
    auto ended = [&] {
        return events_of<murmel::TransferCompleted>(larger).size() + events_of<murmel::TransferFailed>(larger).size();
    };
    ASSERT_TRUE(p.pump([&] { return message_id != 0 && delivered_reports(larger, message_id) == 1 && ended() == 1; }));
    settle(p);
    EXPECT_EQ(ended(), 1u);
    EXPECT_EQ(arrivals(p.a, message_id), 1u);
    const auto& transfer = larger.transport->transfers().transfers().at(blob);
    EXPECT_TRUE(transfer.finished());
    if (transfer.state == murmel::TransferState::failed) {
        ASSERT_EQ(events_of<murmel::TransferFailed>(larger).size(), 1u);
        EXPECT_EQ(events_of<murmel::TransferFailed>(larger)[0].reason, "session_lost");
    }
    // Whatever the receiver began to take ended too.
    for (const auto& [id, incoming] : p.a.transport->transfers().transfers()) EXPECT_TRUE(incoming.finished());
}

// ---- a connection closed under a message ----

struct LossCase {
    const char* name;
    bool reached_bob;  // bob took the messages and acknowledged them before the close
};

class AClosedConnection : public testing::TestWithParam<LossCase> {};

TEST_P(AClosedConnection, ItsUnacknowledgedMessagesGoAgainInOrderAndArriveOnce) {
    NodePair p;
    ASSERT_TRUE(p.connect_and_trust());
    const std::vector<std::string> texts = {"one", "two", "three"};
    std::vector<uint64_t> ids;
    for (const std::string& text : texts) ids.push_back(p.a.send_text(p.b, text));
    if (GetParam().reached_bob) {
        // Alice's bytes leave; bob takes them and answers, and alice closes
        // the connection before she reads a single acknowledgement.
        p.a.tick();
        ASSERT_TRUE(pump_nodes({&p.b}, [&] { return p.b.record.messages.size() == texts.size(); }));
    }
    p.a.transport->disconnect_peer(p.b.node_id());

    ASSERT_TRUE(p.pump([&] {
        return std::all_of(ids.begin(), ids.end(), [&](uint64_t id) { return delivered_reports(p.a, id) == 1; });
    }));
    settle(p);
    ASSERT_EQ(p.b.record.messages.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(p.b.record.messages[i].id, ids[i]);
        EXPECT_EQ(text_of(p.b.record.messages[i]), texts[i]);
        EXPECT_EQ(p.a.record.states_of(ids[i]),
                  (std::vector<int32_t>{murmel::kDeliverySent, murmel::kDeliveryDelivered}));
    }
    EXPECT_GE(p.a.record.count_logs("resent 3 unacknowledged"), 1u);
    EXPECT_EQ(p.a.transport->unacknowledged().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, AClosedConnection,
                         testing::Values(LossCase{"BeforeTheMessagesLeft", false},
                                         LossCase{"BeforeTheAcknowledgementsCameBack", true}),
                         [](const testing::TestParamInfo<LossCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// A message this node stored as Sent, handed over at start: it goes on the
// peer's next session and its acknowledgement makes it Delivered.
TEST(StoredUnacknowledged, GoesOnTheNextSessionAndIsReportedDeliveredOnce) {
    NodePair p;
    ASSERT_TRUE(p.a.start());
    murmel::ChatMessage stored;
    stored.id = 0x5E17;
    stored.conversation_id = p.b.node_id();
    stored.sender_node_id = p.a.node_id();
    stored.created_at_ms = 1700000000000;
    stored.parts.emplace_back(murmel::TextPart{"written before a restart"});
    p.a.transport->resend_unacknowledged(stored);
    EXPECT_TRUE(p.a.record.states_of(stored.id).empty()) << "nothing is reported until the peer answers";
    ASSERT_TRUE(p.b.start());
    p.a.trust(p.b);
    p.b.trust(p.a);
    ASSERT_TRUE(p.pump([&] { return delivered_reports(p.a, stored.id) == 1; }));
    settle(p);
    EXPECT_EQ(p.a.record.states_of(stored.id), std::vector<int32_t>{murmel::kDeliveryDelivered});
    ASSERT_EQ(arrivals(p.b, stored.id), 1u);
    EXPECT_EQ(text_of(p.b.record.messages[0]), "written before a restart");
    EXPECT_EQ(p.b.record.messages[0].created_at_ms, stored.created_at_ms);
}

}  // namespace
