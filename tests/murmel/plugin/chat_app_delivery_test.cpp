// What becomes of this node's own messages: they go again after a restart in
// the order they were written, every peer's backlog is handed back fairly and
// the rest follows as the peer acknowledges, an acknowledgement counts only
// from the message's addressee, and a conversation shows one order live and
// after a reload.
#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <set>

#include "murmel/app/message_view.h"
#include "tests/murmel/chat_app_fixture.h"
#include "tests/support/temp_dir.h"

namespace murmel_test {
namespace {

using kelvane::devhost::Desktop;

ChatMessage dated_peer_message(uint64_t id, uint64_t from, int64_t at) {
    ChatMessage m;
    m.id = id;
    m.sender_node_id = from;
    m.sender_name = "peer";
    m.created_at_ms = at;
    m.delivery_state = kDeliveryDelivered;
    m.parts.push_back(TextPart{"t" + std::to_string(id)});
    return m;
}

std::vector<uint64_t> ids_of(const std::vector<ChatMessage>& messages) {
    std::vector<uint64_t> ids;
    for (const ChatMessage& m : messages) ids.push_back(m.id);
    return ids;
}

std::vector<uint64_t> ids_of(const std::vector<MessageView>& views) {
    std::vector<uint64_t> ids;
    for (const MessageView& v : views) ids.push_back(v.id);
    return ids;
}

class ChatAppDelivery : public ChatAppTest {
protected:
    void SetUp() override {
        prepare_transport = [](ScriptedTransport& t) {
            t.report_peers = false;
            t.sessions = {501, 502};
        };
        start();
    }

    uint64_t self() { return app().model().config().node_id; }

    void add_conversation(uint64_t id) {
        Conversation c;
        c.id = id;
        c.remote_node_id = id;
        c.title = "peer " + std::to_string(id);
        ASSERT_TRUE(app().chat_store().upsert_conversation(c));
    }

    // `count` of this node's messages to `peer` stored as `state`, written a
    // millisecond apart from `first_at`; their ids, oldest first.
    std::vector<uint64_t> store_own(uint64_t peer, int count, int64_t first_at, int32_t state = kDeliverySent,
                                    uint64_t sender = 0) {
        add_conversation(peer);
        sqlite3* db = app().chat_store().connection();
        EXPECT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        std::vector<uint64_t> ids;
        for (int i = 0; i < count; ++i) {
            ChatMessage m = make_text_message(next_message_id(), peer, sender != 0 ? sender : self(), "me",
                                              "m" + std::to_string(i), first_at + i);
            m.delivery_state = state;
            EXPECT_TRUE(app().chat_store().insert_message(m));
            ids.push_back(m.id);
        }
        EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        return ids;
    }

    void restart() {
        stop();
        start();
    }

    // What the transport was handed for `peer`, each id once, in the order first handed.
    std::vector<uint64_t> handed_to(uint64_t peer) {
        std::vector<uint64_t> ids;
        std::set<uint64_t> seen;
        for (const ChatMessage& m : transport().resends) {
            if (m.conversation_id == peer && seen.insert(m.id).second) ids.push_back(m.id);
        }
        return ids;
    }

    int32_t stored_state(uint64_t peer, uint64_t id) {
        for (const ChatMessage& m : app().chat_store().load_messages(peer, 10000, 0)) {
            if (m.id == id) return m.delivery_state;
        }
        return -1;
    }
};

// ---- the order they go again in ----

// A burst of messages written within a few milliseconds, each way a message
// is written: after a restart they go again in the order written, and the
// conversation lists them in that order.
TEST_F(ChatAppDelivery, MessagesWrittenInOneBurstGoAgainInTheOrderWritten) {
    kelvane::test_support::TempDir files("murmel-burst");
    const std::string note = files.write("note.txt", "some bytes");
    enum class Way { composer, clipboard, file };
    for (const Way way : {Way::composer, Way::clipboard, Way::file}) {
        const uint64_t peer = way == Way::composer ? 601 : way == Way::clipboard ? 602 : 603;
        SCOPED_TRACE(peer);
        transport().sessions.insert(peer);
        add_conversation(peer);
        app().select_conversation(peer);
        const size_t before = transport().sent.size();
        for (int i = 0; i < 150; ++i) {
            switch (way) {
                case Way::composer:
                    app().set_draft("text " + std::to_string(i), 0);
                    app().send_composed_message();
                    break;
                case Way::clipboard:
                    host().service<Desktop>().set_clipboard("clip " + std::to_string(i));
                    app().send_clipboard_text();
                    break;
                case Way::file:
                    app().attach_file(note);
                    break;
            }
        }
        std::vector<uint64_t> written;
        for (size_t i = before; i < transport().sent.size(); ++i) written.push_back(transport().sent[i].id);
        ASSERT_EQ(written.size(), 150u);
        EXPECT_EQ(ids_of(app().chat_store().load_unacknowledged_to(self(), peer, 1000)), written);
        EXPECT_EQ(ids_of(app().chat_store().load_messages(peer, 1000, 0)), written);
        EXPECT_EQ(ids_of(app().model().messages()), written);
    }
    restart();
    for (const uint64_t peer : {601u, 602u, 603u}) {
        SCOPED_TRACE(peer);
        std::vector<uint64_t> stored = ids_of(app().chat_store().load_messages(peer, 1000, 0));
        stored.resize(std::min<size_t>(stored.size(), kHandBackPerPeer));
        EXPECT_EQ(handed_to(peer), stored);
    }
}

// ---- the hand-back ----

// At start every peer's oldest unacknowledged messages are handed back, at
// most kHandBackPerPeer of each and kMaxUnacknowledgedMessages in all, taken
// in turns so that no backlog starves another.
TEST_F(ChatAppDelivery, EveryPeersOldestGoAgainAndNoBacklogStarvesAnother) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint64_t, int>> backlogs;  // peer, messages; later peers' messages are newer
    };
    std::vector<std::pair<uint64_t, int>> many;
    for (uint64_t peer = 700; peer < 720; ++peer) many.emplace_back(peer, 64);
    const Case cases[] = {
        {"one backlog", {{501, 100}}},
        {"a long newer backlog and a short older one", {{502, 3}, {501, 1100}}},
        {"more peers than the bound takes in full", many},
    };
    int64_t at = 1'000'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<uint64_t, std::vector<uint64_t>> stored;
        for (const auto& [peer, count] : c.backlogs) {
            stored[peer] = store_own(peer, count, at);
            at += count;
        }
        restart();
        const size_t peers = c.backlogs.size();
        const size_t share = std::min<size_t>(kHandBackPerPeer, kMaxUnacknowledgedMessages / peers);
        size_t total = 0;
        for (const auto& [peer, ids] : stored) {
            SCOPED_TRACE(peer);
            const std::vector<uint64_t> handed = handed_to(peer);
            const size_t owed = std::min(ids.size(), share);
            ASSERT_GE(handed.size(), owed);
            ASSERT_LE(handed.size(), std::min<size_t>(ids.size(), kHandBackPerPeer));
            EXPECT_TRUE(std::equal(handed.begin(), handed.end(), ids.begin())) << "its oldest, oldest first";
            total += handed.size();
        }
        EXPECT_LE(total, kMaxUnacknowledgedMessages);
        EXPECT_EQ(transport().resends.size(), total);
        // What this case left waits no more.
        for (const auto& [peer, ids] : stored) {
            ASSERT_EQ(
                sqlite3_exec(
                    app().chat_store().connection(),
                    ("UPDATE messages SET delivery_state = 2 WHERE conversation_id = " + std::to_string(peer)).c_str(),
                    nullptr, nullptr, nullptr),
                SQLITE_OK);
        }
    }
}

// The rest of a long backlog follows as the peer acknowledges: never more than
// kHandBackPerPeer of it kept at once, each message handed on in the order
// written, until all are Delivered. A peer that connects with nothing kept
// (all of it was forgotten to make room) is handed its next ones too.
TEST_F(ChatAppDelivery, TheRestOfALongBacklogFollowsAsThePeerAcknowledges) {
    const std::vector<uint64_t> stored = store_own(501, 150, 1'000'000);
    restart();
    ASSERT_EQ(handed_to(501).size(), kHandBackPerPeer);
    size_t most_kept = 0;
    size_t acknowledged = 0;
    for (int round = 0; round < 1000 && acknowledged < stored.size(); ++round) {
        const std::vector<uint64_t> handed = handed_to(501);
        ASSERT_GT(handed.size(), acknowledged);
        transport().queue_ack(handed[acknowledged++], self());
        frame();
        most_kept = std::max(most_kept, transport().unacknowledged_for(501));
    }
    EXPECT_EQ(handed_to(501), stored);
    EXPECT_LE(most_kept, kHandBackPerPeer);
    for (uint64_t id : stored) EXPECT_EQ(stored_state(501, id), kDeliveryDelivered);

    // Nothing kept and more stored: handed on once the peer is connected again.
    const std::vector<uint64_t> more = store_own(502, 5, 2'000'000);
    transport().resends.clear();
    transport().report_peers = true;
    transport().peer_list = {make_peer(self(), "me", kLinkSelf, ""), make_peer(502, "Bob", kLinkDiscovered, "")};
    frame();
    EXPECT_TRUE(handed_to(502).empty()) << "not while it is away";
    transport().peer_list[1].link_state = kLinkConnected;
    frame();
    EXPECT_EQ(handed_to(502), more);
}

// A message written after a restart, while most of a long backlog still waits
// in the store, goes behind all of it: the peer gets every message in the
// order written, whichever way the new one was written.
TEST_F(ChatAppDelivery, AMessageWrittenAfterARestartGoesBehindTheWholeStoredBacklog) {
    kelvane::test_support::TempDir files("murmel-behind");
    const std::string note = files.write("note.txt", "some bytes");
    enum class Way { composer, file };
    int64_t at = 1'000'000;
    for (const Way way : {Way::composer, Way::file}) {
        const uint64_t peer = way == Way::composer ? 501 : 502;
        SCOPED_TRACE(peer);
        std::vector<uint64_t> expected = store_own(peer, 300, at);
        at += 300;
        restart();
        const std::vector<uint64_t> handed_first = handed_to(peer);
        ASSERT_EQ(handed_first.size(), kHandBackPerPeer);

        app().select_conversation(peer);
        if (way == Way::composer) {
            app().set_draft("written after the restart", 0);
            app().send_composed_message();
        } else {
            app().attach_file(note);
        }
        const std::vector<ChatMessage> page = app().chat_store().load_messages(peer, 1, 0);
        ASSERT_EQ(page.size(), 1u);
        const uint64_t written = page[0].id;
        ASSERT_EQ(stored_state(peer, written), kDeliverySent);
        expected.push_back(written);

        // What went at once, then what was handed on as the peer acknowledged.
        std::vector<uint64_t> went = handed_first;
        for (const ChatMessage& m : transport().sent) {
            if (m.conversation_id == peer) went.push_back(m.id);
        }
        // Each round the peer acknowledges everything handed on so far.
        size_t acknowledged = 0;
        for (int round = 0; round < 1000; ++round) {
            const std::vector<uint64_t> handed = handed_to(peer);
            if (acknowledged == handed.size()) break;
            while (acknowledged < handed.size()) transport().queue_ack(handed[acknowledged++], self());
            frame();
        }
        const std::set<uint64_t> seen(went.begin(), went.end());
        for (uint64_t id : handed_to(peer)) {
            if (seen.count(id) == 0) went.push_back(id);
        }
        EXPECT_EQ(went, expected) << "the new message is " << written;
        EXPECT_EQ(app().chat_store().count_unacknowledged_to(self(), peer), 0u) << "all of them Delivered";
        EXPECT_EQ(stored_state(peer, written), kDeliveryDelivered);
    }
}

// A message queued behind the stored backlog that the store then refuses
// would never be handed back, and would hold up every later message to the
// peer: it goes at once instead.
TEST_F(ChatAppDelivery, AQueuedMessageTheStoreRefusedGoesAtOnce) {
    store_own(501, 100, 1'000'000);
    restart();
    ASSERT_EQ(handed_to(501).size(), kHandBackPerPeer);
    ASSERT_EQ(sqlite3_exec(app().chat_store().connection(),
                           "CREATE TEMP TRIGGER refuse_messages BEFORE INSERT ON messages "
                           "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    app().select_conversation(501);
    app().set_draft("not stored", 0);
    app().send_composed_message();
    ASSERT_EQ(transport().queued.size(), 1u);
    const std::vector<uint64_t> handed = handed_to(501);
    ASSERT_EQ(handed.size(), kHandBackPerPeer + 1);
    EXPECT_EQ(handed.back(), transport().queued[0].id);
    EXPECT_EQ(transport().unacknowledged_for(501), kHandBackPerPeer + 1);
}

// ---- acknowledgements ----

// An acknowledgement turns a stored Sent message Delivered also when the
// transport no longer keeps it, but only from the peer it was written to and
// only for this node's own message.
TEST_F(ChatAppDelivery, AnAcknowledgementCountsOnlyFromTheAddresseeOfOwnMessages) {
    struct Case {
        const char* name;
        uint64_t conversation;  // where the message was written
        uint64_t sender;        // 0: this node
        uint64_t from;          // the acknowledging peer
        int32_t expected;
    };
    const Case cases[] = {
        {"from its addressee", 501, 0, 501, kDeliveryDelivered},
        {"from another peer", 501, 0, 502, kDeliverySent},
        {"another node's message in a shared database", 501, 999, 501, kDeliverySent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t id = store_own(c.conversation, 1, 5000, kDeliverySent, c.sender)[0];
        app().select_conversation(c.conversation == 501 ? 502 : 501);
        app().select_conversation(c.conversation);
        ASSERT_EQ(transport().unacknowledged_for(c.conversation), 0u) << "not kept by the transport";
        transport().queue_ack_from(id, self(), c.from);
        frame();
        EXPECT_EQ(stored_state(c.conversation, id), c.expected);
        const auto view = std::find_if(app().model().messages().begin(), app().model().messages().end(),
                                       [&](const MessageView& v) { return v.id == id; });
        ASSERT_NE(view, app().model().messages().end());
        EXPECT_EQ(view->delivery_state, c.expected);
    }
    // An id nothing holds changes nothing.
    transport().queue_ack_from(0x5151, self(), 501);
    frame();
    EXPECT_EQ(stored_state(501, 0x5151), -1);
}

// A message kept Sent while its peer was coming back, whose peer then did not
// come: the transport reports it Failed, and it turns Failed, stored and
// shown, with the notice a message to an unconnected peer gets. Such a report
// moves nothing else back: not a delivered message, nor one to another peer.
TEST_F(ChatAppDelivery, AMessageWhosePeerDidNotComeBackTurnsFailedAndSaysWhy) {
    struct Case {
        const char* name;
        int32_t stored;  // the message's state when the report comes
        uint64_t peer;   // the peer the report names
        int32_t expected;
    };
    const Case cases[] = {
        {"kept Sent", kDeliverySent, 501, kDeliveryFailed},
        {"delivered meanwhile", kDeliveryDelivered, 501, kDeliveryDelivered},
        {"named with another peer", kDeliverySent, 502, kDeliverySent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t id = store_own(501, 1, 7000, c.stored)[0];
        app().select_conversation(502);
        app().select_conversation(501);
        const size_t notices = notifications().size();
        transport().queue_report(MessagesNotSent{c.peer, {id}});
        frame();
        EXPECT_EQ(stored_state(501, id), c.expected);
        const auto view = std::find_if(app().model().messages().begin(), app().model().messages().end(),
                                       [&](const MessageView& v) { return v.id == id; });
        ASSERT_NE(view, app().model().messages().end());
        EXPECT_EQ(view->delivery_state, c.expected);
        const std::vector<kelvane::devhost::Notification> notes = notifications();
        if (c.expected == kDeliveryFailed) {
            ASSERT_EQ(notes.size(), notices + 1);
            EXPECT_THAT(notes.back().message, testing::StartsWith("Not sent: "));
            EXPECT_THAT(notes.back().message, testing::HasSubstr(" is not connected; send it again once "));
        } else {
            EXPECT_EQ(notes.size(), notices);
        }
    }
}

// Messages kept Sent while their peer was coming back, whose peer then did
// not come: the transport reports them Failed together, in one tick. Each
// peer's are told in one notification that says how many; one alone keeps
// the words a message to an unconnected peer gets.
TEST_F(ChatAppDelivery, MessagesThatFailTogetherAreToldOnceWithHowMany) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint64_t, int>> failed;  // peer, how many of its messages
        std::vector<std::string> notices;
    };
    auto many = [](int count, const std::string& name) {
        return std::to_string(count) + " messages to " + name + " could not be sent: " + name +
               " is not connected; send them again once " + name + " shows Connected";
    };
    const Case cases[] = {
        {"one", {{501, 1}}, {"Not sent: peer 501 is not connected; send it again once peer 501 shows Connected"}},
        {"five to one peer", {{501, 5}}, {many(5, "peer 501")}},
        {"to two peers", {{501, 3}, {502, 2}}, {many(3, "peer 501"), many(2, "peer 502")}},
    };
    // The conversations are known to the panel, which names their peers.
    add_conversation(501);
    add_conversation(502);
    restart();
    int64_t at = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<uint64_t, uint64_t>> reports;
        for (const auto& [peer, count] : c.failed) {
            for (uint64_t id : store_own(peer, count, at += 100)) reports.emplace_back(peer, id);
        }
        const size_t before = notifications().size();
        // Those of one peer together, as the transport reports them.
        for (const auto& failed : c.failed) {
            std::vector<uint64_t> ids;
            for (const auto& [peer, id] : reports)
                if (peer == failed.first) ids.push_back(id);
            transport().queue_report(MessagesNotSent{failed.first, ids});
        }
        frame();
        for (const auto& [peer, id] : reports) EXPECT_EQ(stored_state(peer, id), kDeliveryFailed);
        const std::vector<kelvane::devhost::Notification> notes = notifications();
        std::vector<std::string> told;
        for (size_t i = before; i < notes.size(); ++i) told.push_back(notes[i].message);
        EXPECT_EQ(told, c.notices);
    }
}

// ---- one order, live and after a reload ----

// The selected conversation shows its messages by when they were written
// whatever order they arrive in (a backlog sent again after newer messages,
// messages of one millisecond), and a reload shows the same.
TEST_F(ChatAppDelivery, AConversationShowsTheSameOrderLiveAndAfterAReload) {
    struct Arrival {
        uint64_t id;
        int64_t at;  // 0: this node writes it now
    };
    struct Case {
        const char* name;
        std::vector<Arrival> arrivals;
    };
    const uint64_t negative = 0x8000000000000007ULL;
    const Case cases[] = {
        {"a backlog sent again after a newer text", {{10, 5000}, {1, 1000}, {2, 2000}}},
        {"one millisecond, ids past the sign bit", {{5, 1000}, {negative, 1000}, {3, 1000}}},
        {"older than everything shown", {{1, 3000}, {2, 4000}, {3, 100}}},
        {"with this node writing between", {{1, 3000}, {0, 0}, {2, 1000}, {0, 0}, {3, 2000}}},
    };
    uint64_t peer = 800;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++peer;
        transport().sessions.insert(peer);
        add_conversation(peer);
        app().select_conversation(peer);
        for (const Arrival& a : c.arrivals) {
            if (a.at == 0) {
                app().set_draft("mine", 0);
                app().send_composed_message();
                continue;
            }
            transport().queue_message(dated_peer_message(a.id + peer * 1000, peer, a.at));
            frame();
        }
        const std::vector<uint64_t> live = ids_of(app().model().messages());
        ASSERT_EQ(live.size(), c.arrivals.size());
        EXPECT_TRUE(std::is_sorted(app().model().messages().begin(), app().model().messages().end(), shown_before));
        app().select_conversation(501);
        app().select_conversation(peer);
        EXPECT_EQ(ids_of(app().model().messages()), live);
    }
}

}  // namespace
}  // namespace murmel_test
