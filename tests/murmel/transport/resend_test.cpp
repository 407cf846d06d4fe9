// Nothing a closing connection takes with it is lost: two transports that
// dial each other at once and write the moment they are connected, or at
// every step of the hand-over from the duplicate connection to the one kept,
// a lost acknowledgement, messages that never left, a file offered on a
// connection that closes, and an acknowledgement of a message no longer kept.

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "murmel/transport/support/file_message.h"
#include "murmel/transport/support/session_inspection.h"
#include "murmel/transport/support/transport_node.h"
#include "murmel/transport/support/undecided_pair.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using namespace murmel_testkit;
namespace murmel = kelvane::plugin::murmel;
using murmel::SessionState;

// ---- two transports ----

enum class Writers { smaller, larger, both };

struct DialCase {
    const char* name;
    bool alice_smaller;  // alice dials first; she has the smaller node id or the larger
    Writers writers;     // who writes the moment a connection is established
};

// Both started, each knowing the other, neither connected yet; the next tick
// of each dials the other. Each blocks the other until both have heard the
// other's announce, so neither can dial before the other could.
bool discovered_by_each_other(NodePair& p) {
    p.a.trust(p.b, murmel::TrustState::blocked);
    p.b.trust(p.a, murmel::TrustState::blocked);
    if (!p.a.start() || !p.b.start()) return false;
    const bool known = p.pump([&] {
        return p.a.transport->discovery().contains(p.b.node_id()) && p.b.transport->discovery().contains(p.a.node_id());
    });
    return known && inspect(p.a.transport->sessions()).session_count() == 0 &&
           inspect(p.b.transport->sessions()).session_count() == 0;
}

bool known_to_each_other(NodePair& p) {
    const bool known = discovered_by_each_other(p);
    p.a.trust(p.b);
    p.b.trust(p.a);
    return known;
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

// A text of `from`'s to `to`'s conversation, written at 1700000000000 ms.
murmel::ChatMessage make_text(uint64_t from, uint64_t to, uint64_t id, const std::string& text) {
    murmel::ChatMessage message;
    message.id = id;
    message.conversation_id = to;
    message.sender_node_id = from;
    message.created_at_ms = 1700000000000;
    message.parts.emplace_back(murmel::TextPart{text});
    return message;
}

class DialingAtOnce : public testing::TestWithParam<DialCase> {};

TEST_P(DialingAtOnce, WhatEachWritesAtConnectArrivesOnceAndShowsDelivered) {
    const auto [alice_seed, bob_seed] = seeds_ordered(GetParam().alice_smaller);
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
    EXPECT_EQ(inspect(p.a.transport->sessions()).session_count(), 1u);
    EXPECT_EQ(inspect(p.b.transport->sessions()).session_count(), 1u);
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
// connection that side then closes as a duplicate. The offer goes again on
// the connection that stays, after the chat message that names the file:
// the file arrives once, whole, and both sides say so once.
TEST(DialingAtOnce, AFileOfferedAtConnectArrivesOnceWithItsMessage) {
    const auto [alice_seed, bob_seed] = seeds_ordered(true);
    NodePair p(alice_seed, bob_seed);
    TransportNode& larger = p.b;
    ASSERT_TRUE(known_to_each_other(p));

    const std::string bytes(5000, 'n');
    const uint64_t blob = larger.blob_store.import_file(larger.dir.write("notes.txt", bytes));
    ASSERT_NE(blob, 0u);
    uint64_t message_id = 0;
    larger.on_notice = [&](const std::string& notice) {
        if (notice.rfind("Connected to ", 0) != 0 || message_id != 0) return;
        message_id = larger.send_file(p.a.node_id(), blob);
    };

    dial_at_once(p);
    auto ended = [&](const TransportNode& node) {
        return events_of<murmel::TransferCompleted>(node).size() + events_of<murmel::TransferFailed>(node).size();
    };
    ASSERT_TRUE(
        p.pump([&] { return message_id != 0 && delivered_reports(larger, message_id) == 1 && ended(larger) == 1; }));
    settle(p);
    EXPECT_EQ(larger.last_outcome, murmel::SendOutcome::sent);
    EXPECT_EQ(arrivals(p.a, message_id), 1u);
    EXPECT_TRUE(events_of<murmel::TransferFailed>(larger).empty());
    EXPECT_EQ(events_of<murmel::TransferCompleted>(larger).size(), 1u);
    EXPECT_EQ(events_of<murmel::TransferCompleted>(p.a).size(), 1u);
    EXPECT_EQ(kelvane::test_support::read_file(p.a.blob_store.path_for(blob)), bytes);
    // Nothing is kept of a transfer that ended, on either side.
    EXPECT_TRUE(larger.transport->transfers().transfers().empty());
    EXPECT_TRUE(p.a.transport->transfers().transfers().empty());
}

// ---- the hand-over from a duplicate connection ----

// Whether the descriptor has something to read (a listener: a connection
// waits to be accepted), without waiting.
bool readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

bool any_readable(const std::vector<int>& fds) {
    return std::any_of(fds.begin(), fds.end(), readable);
}

// Alice, with the larger node id, dials bob and is connected over her own
// connection; bob dials her back while hers is in its handshake, and on
// taking her last handshake step closes it as the duplicate, since the
// connection he opened is the one both keep. For a while alice, who was shown
// connected, has no established session, and the kept connection is still in
// its handshake on both sides.
class HandOver : public testing::Test {
protected:
    // Alice and bob each know the other, and neither is connected yet.
    void SetUp() override {
        ASSERT_GT(alice.node_id(), bob.node_id());
        ASSERT_TRUE(discovered_by_each_other(p));
    }
    // Runs the hand-over, calling `write` at every step of it with whether
    // alice is in that gap, and a while after both are connected again.
    void hand_over(const std::function<void(bool in_the_gap)>& write);

    NodePair p{seeds_ordered(false).first, seeds_ordered(false).second};
    TransportNode& alice = p.a;
    TransportNode& bob = p.b;
};

void HandOver::hand_over(const std::function<void(bool in_the_gap)>& write) {
    using kelvane::test_support::wait_until;

    bool alice_was_connected = false;
    auto write_both = [&] { write(alice_was_connected && !alice.established_with(bob)); };
    // A step: both write, then the one given ticks, until `done`.
    auto steps_until = [&](TransportNode& node, const std::function<bool()>& done) {
        return wait_until([&] {
            if (done()) return true;
            write_both();
            node.tick();
            return false;
        });
    };

    // Alice dials; bob, who still refuses her, only accepts.
    alice.trust(bob);
    alice.tick();
    ASSERT_TRUE(alice.transport->sessions().has_session(bob.node_id()));
    ASSERT_TRUE(wait_until([&] {
        bob.tick();
        return inspect(bob.transport->sessions()).pending_inbound() == 1;
    }));
    ASSERT_FALSE(bob.transport->sessions().has_session(alice.node_id()));
    // Alice's hello goes; once it is there, bob, trusting her now, answers it
    // and dials her back in the same tick.
    ASSERT_TRUE(wait_until([&] {
        alice.tick();
        return inspect(alice.transport->sessions()).session_state(bob.node_id()) == SessionState::hello_sent;
    }));
    ASSERT_TRUE(wait_until([&] { return any_readable(inspect(bob.transport->sessions()).session_sockets()); }));
    bob.trust(alice);
    bob.tick();
    ASSERT_EQ(inspect(bob.transport->sessions()).session_state(murmel::kFirstTemporaryKey),
              SessionState::response_sent);
    ASSERT_TRUE(bob.transport->sessions().has_session(alice.node_id()));
    // Bob's connection waits in alice's listener; bob's answer is on its way.
    ASSERT_TRUE(wait_until([&] { return readable(inspect(alice.transport->sessions()).listener_socket()); }));
    ASSERT_TRUE(wait_until([&] { return any_readable(inspect(alice.transport->sessions()).session_sockets()); }));

    // Alice is connected over her own connection and shown so.
    write_both();
    alice.tick();
    ASSERT_TRUE(alice.established_with(bob));
    alice_was_connected = true;
    // Bob takes her last handshake step and closes her connection.
    ASSERT_TRUE(steps_until(bob, [&] { return bob.record.count_logs("duplicate_resolved") != 0; }));
    // Alice learns of it: she has no established session now, and the kept
    // connection is in its handshake on both sides.
    ASSERT_TRUE(steps_until(alice, [&] { return !alice.established_with(bob); }));
    ASSERT_FALSE(bob.established_with(alice));
    write_both();
    // Both finish the kept connection, and write on for a while.
    ASSERT_TRUE(p.pump([&] {
        write_both();
        return alice.established_with(bob) && bob.established_with(alice);
    }));
    for (int i = 0; i < 10; ++i) {
        write_both();
        p.pump([] { return false; }, 1);
    }
    // Alice was told she lost bob once, and one connection is left on each side.
    EXPECT_EQ(std::count_if(alice.record.notices.begin(), alice.record.notices.end(),
                            [](const murmel::ChatMessage& m) { return text_of(m) == "Lost connection to bob."; }),
              1);
    EXPECT_EQ(inspect(alice.transport->sessions()).session_count(), 1u);
    EXPECT_EQ(inspect(bob.transport->sessions()).session_count(), 1u);
}

// Each writes a message at every step of the hand-over: none is Failed, each
// arrives once and shows Delivered.
TEST_F(HandOver, WhatEitherWritesWhileTheKeptConnectionIsInItsHandshakeIsNeverFailed) {
    struct Written {
        TransportNode* writer;
        uint64_t id;
        murmel::SendOutcome outcome;
        bool in_the_gap;  // alice had been connected and had no established session
    };
    std::vector<Written> written;
    hand_over([&](bool gap) {
        for (TransportNode* writer : {&alice, &bob}) {
            TransportNode& reader = writer == &alice ? bob : alice;
            const uint64_t id = writer->send_text(reader, "step " + std::to_string(written.size()));
            written.push_back({writer, id, writer->last_outcome, gap});
        }
    });
    if (HasFatalFailure()) return;

    const auto failed = std::count_if(written.begin(), written.end(),
                                      [](const Written& w) { return w.outcome != murmel::SendOutcome::sent; });
    ASSERT_EQ(failed, 0) << "of " << written.size() << " written";
    ASSERT_TRUE(p.pump([&] {
        return std::all_of(written.begin(), written.end(),
                           [&](const Written& w) { return delivered_reports(*w.writer, w.id) != 0; });
    }));
    settle(p);
    size_t in_the_gap = 0;
    for (const Written& w : written) {
        const TransportNode& reader = w.writer == &alice ? bob : alice;
        SCOPED_TRACE(w.writer->config.username + " " + std::to_string(w.id));
        EXPECT_EQ(w.writer->record.states_of(w.id).front(), murmel::kDeliverySent);
        EXPECT_EQ(delivered_reports(*w.writer, w.id), 1u);
        EXPECT_EQ(arrivals(reader, w.id), 1u);
        if (w.writer == &alice && w.in_the_gap) ++in_the_gap;
    }
    EXPECT_GE(in_the_gap, 1u) << "alice wrote while she had no established session";
    // Nothing is kept for a peer that acknowledged everything.
    EXPECT_EQ(alice.transport->unacknowledged().size(), 0u);
    EXPECT_EQ(bob.transport->unacknowledged().size(), 0u);
}

// Each sends a file at every step of the hand-over, as a user drops one on a
// conversation shown "Connected" or "Connecting": none fails, whether it was
// offered on the connection that is closed, while there was none, or on the
// one kept; each arrives once, whole, and both sides say so once.
TEST_F(HandOver, AFileSentAtAnyStepArrivesWholeAndEndsOnceOnBothSides) {
    struct Sent {
        TransportNode* sender;
        uint64_t blob;
        std::string bytes;
        bool in_the_gap;
    };
    std::vector<Sent> sent;
    hand_over([&](bool gap) {
        for (TransportNode* sender : {&alice, &bob}) {
            TransportNode& receiver = sender == &alice ? bob : alice;
            const std::string bytes = "file " + std::to_string(sent.size()) + std::string(3000, 'f');
            const uint64_t blob =
                sender->blob_store.import_file(sender->dir.write("f" + std::to_string(sent.size()) + ".bin", bytes));
            sender->send_file(receiver.node_id(), blob);
            sent.push_back({sender, blob, bytes, gap});
        }
    });
    if (HasFatalFailure()) return;

    auto ended = [](const TransportNode& node, uint64_t blob) {
        size_t count = 0;
        for (const auto& e : events_of<murmel::TransferCompleted>(node)) count += e.blob_id == blob ? 1 : 0;
        for (const auto& e : events_of<murmel::TransferFailed>(node)) count += e.blob_id == blob ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(p.pump([&] {
        return std::all_of(sent.begin(), sent.end(), [&](const Sent& s) { return ended(*s.sender, s.blob) != 0; });
    }));
    settle(p);
    for (const TransportNode* node : {&alice, &bob}) {
        for (const auto& f : events_of<murmel::TransferFailed>(*node))
            ADD_FAILURE() << node->config.username << ": blob " << f.blob_id << " failed: " << f.reason;
    }
    size_t in_the_gap = 0;
    for (const Sent& s : sent) {
        const TransportNode& receiver = s.sender == &alice ? bob : alice;
        SCOPED_TRACE(s.sender->config.username + " " + std::to_string(s.blob));
        EXPECT_EQ(ended(*s.sender, s.blob), 1u);
        EXPECT_EQ(ended(receiver, s.blob), 1u);
        EXPECT_EQ(kelvane::test_support::read_file(receiver.blob_store.path_for(s.blob)), s.bytes);
        if (s.sender == &alice && s.in_the_gap) ++in_the_gap;
    }
    EXPECT_GE(in_the_gap, 1u) << "alice sent while she had no established session";
    EXPECT_TRUE(alice.transport->transfers().transfers().empty());
    EXPECT_TRUE(bob.transport->transfers().transfers().empty());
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

// An acknowledgement of a message this run no longer keeps (the list was
// full and forgot it) is still reported Delivered, naming the peer it came
// from: the application's store holds the message as Sent and checks that
// the peer is its addressee.
TEST(StoredUnacknowledged, AnAcknowledgementOfAMessageNoLongerKeptIsReportedFromItsPeer) {
    NodePair p;
    ASSERT_TRUE(p.connect_and_trust());
    std::vector<uint64_t> ids;
    for (size_t i = 0; i <= murmel::kMaxUnacknowledgedMessages; ++i) ids.push_back(p.a.send_text(p.b, "m"));
    EXPECT_EQ(p.a.record.count_logs("no longer goes again"), 1u);
    EXPECT_EQ(p.a.transport->unacknowledged().size(), murmel::kMaxUnacknowledgedMessages);
    ASSERT_TRUE(p.pump([&] {
        return std::all_of(ids.begin(), ids.end(), [&](uint64_t id) { return delivered_reports(p.a, id) == 1; });
    }));
    for (const murmel::ChatMessage& report : p.a.record.reports) {
        if (report.delivery_state == murmel::kDeliveryDelivered) {
            EXPECT_EQ(report.conversation_id, p.b.node_id());
        }
    }
    EXPECT_EQ(p.a.record.states_of(ids[0]), (std::vector<int32_t>{murmel::kDeliverySent, murmel::kDeliveryDelivered}));
    EXPECT_EQ(p.a.transport->unacknowledged().size(), 0u);
}

// A message queued while older ones to the peer wait in the application's
// store goes only once it is handed back after them, on a live session: the
// peer gets them in the order written. A file offered with it waits for it
// and arrives whole.
TEST(StoredUnacknowledged, AMessageQueuedBehindOlderOnesGoesOnlyAfterThem) {
    for (const bool with_file : {false, true}) {
        SCOPED_TRACE(with_file ? "a file" : "a text");
        NodePair p;
        ASSERT_TRUE(p.connect_and_trust());
        const std::string bytes(5000, 'q');
        uint64_t blob = 0;
        murmel::ChatMessage newer;
        if (with_file) {
            blob = p.a.blob_store.import_file(p.a.dir.write("queued.txt", bytes));
            ASSERT_NE(blob, 0u);
            newer = file_message(p.a.node_id(), "alice", p.b.node_id(), p.a.blob_store.get(blob));
        } else {
            newer = make_text(p.a.node_id(), p.b.node_id(), 0x0E1, "written last");
        }
        newer.created_at_ms = 1700000000100;
        const murmel::ChatMessage older = make_text(p.a.node_id(), p.b.node_id(), 0x01D, "written first");

        EXPECT_EQ(p.a.transport->queue_chat_message(newer), murmel::SendOutcome::sent);
        EXPECT_EQ(p.a.transport->unacknowledged_for(p.b.node_id()), 0u) << "not counted until handed back";
        if (with_file) {
            const murmel::BlobRecord record = p.a.blob_store.get(blob);
            p.a.transport->begin_blob_upload(blob, p.b.node_id(), p.b.node_id(), newer.id, record.filename, record);
        }
        p.a.transport->resend_unacknowledged(older);
        ASSERT_TRUE(p.pump([&] { return delivered_reports(p.a, older.id) == 1; }));
        p.a.transport->resend_unacknowledged(newer);
        ASSERT_TRUE(p.pump([&] {
            return delivered_reports(p.a, newer.id) == 1 &&
                   (!with_file || events_of<murmel::TransferCompleted>(p.b).size() == 1);
        }));
        settle(p);
        ASSERT_EQ(p.b.record.messages.size(), 2u);
        EXPECT_EQ(p.b.record.messages[0].id, older.id);
        EXPECT_EQ(p.b.record.messages[1].id, newer.id);
        if (with_file) {
            EXPECT_TRUE(events_of<murmel::TransferFailed>(p.a).empty());
            EXPECT_TRUE(events_of<murmel::TransferFailed>(p.b).empty());
            EXPECT_EQ(kelvane::test_support::read_file(p.b.blob_store.path_for(blob)), bytes);
        }
    }
}

}  // namespace
