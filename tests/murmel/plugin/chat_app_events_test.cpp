/*
 * Tests how the chat app turns what its transport delivers into conversations, message states,
 * logs, saved files and notifications. The fixture starts the app on a scripted transport that
 * reports no peers and holds a session only with peer 501. Each test queues messages or events on
 * that transport, calls frame() so the app takes them in, then checks the model, the chat store,
 * the log texts, the downloads folder and the notifications. One test stops and starts the app to
 * see what the next transport is handed.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <set>

#include "murmel/app/message_view.h"
#include "tests/murmel/chat_app_fixture.h"
#include "tests/murmel/support/hostile_names.h"
#include "tests/support/temp_dir.h"

namespace murmel_test {
namespace {

using kelvane::devhost::Desktop;

const std::string kFpAnn(95, 'a');
const std::string kFpBob(95, 'b');

class ChatAppEvents : public ChatAppTest {
protected:
    // Only 501 gets a session, so a send to any other peer has nowhere to go; the send to 777
    // further down relies on this to fail.
    void SetUp() override {
        prepare_transport = [](ScriptedTransport& t) {
            t.report_peers = false;
            t.sessions = {501};
        };
        start();
    }
};

TEST_F(ChatAppEvents, MessagesFromPeersLandInTheirConversations) {
    // The store checks below show the message filed under its sender 501 and nothing stored under
    // 999, whatever conversation it names.
    transport().queue_message(peer_message(1, 501, "Ann", "hi", 999));  // claims another conversation
    // A sender with an empty name gives a conversation titled "unknown".
    transport().queue_message(peer_message(2, 502, "", "anon"));
    ChatMessage notice;
    // A system notice from node 0 opens no conversation: the count stays at two and the text shows
    // up in the log prefixed "transport: ".
    notice.kind = kMessageSystem;
    notice.sender_node_id = 0;
    // Made in place: GCC 12 at -O2 takes the move of a variant temporary for a
    // read of the attachment members its notice alternative never had.
    notice.parts.emplace_back(NoticePart{"Murmel online."});
    transport().queue_message(notice);
    frame();

    ChatModel& model = app().model();
    ASSERT_EQ(model.conversations().size(), 2u);
    EXPECT_EQ(model.find_conversation(501)->title, "Ann");
    EXPECT_EQ(model.find_conversation(502)->title, "unknown");
    EXPECT_EQ(model.find_conversation(501)->unread_count, 1);
    EXPECT_EQ(model.find_conversation(501)->last_preview, "hi");
    EXPECT_EQ(model.find_conversation(501)->created_at_ms, 1001);
    // Nothing is selected yet, so the model shows no messages and the arrival only raises the
    // unread count.
    EXPECT_TRUE(model.messages().empty());
    EXPECT_EQ(app().chat_store().load_messages(501, 100, 0).size(), 1u);
    EXPECT_EQ(app().chat_store().load_messages(999, 100, 0).size(), 0u);
    EXPECT_EQ(app().chat_store().load_conversations().size(), 2u);
    EXPECT_THAT(log_texts(), testing::Contains("transport: Murmel online."));

    // The selected conversation shows the message instead of counting it.
    app().select_conversation(501);
    EXPECT_EQ(model.find_conversation(501)->unread_count, 0);
    ASSERT_EQ(model.messages().size(), 1u);
    transport().queue_message(peer_message(3, 501, "Ann", "again"));
    frame();
    EXPECT_EQ(model.messages().size(), 2u);
    EXPECT_EQ(model.messages().back().role, kRolePeer);
    EXPECT_EQ(model.find_conversation(501)->unread_count, 0);
}

TEST_F(ChatAppEvents, OwnMessagesGoSentThenDeliveredOrFailWithoutASession) {
    transport().queue_message(peer_message(1, 501, "Ann", "hi"));
    transport().queue_message(peer_message(2, 777, "Gone", "bye"));
    frame();
    app().select_conversation(501);
    host().service<Desktop>().set_clipboard(std::string("from clipboard"));
    // Goes through the host's command table rather than calling the app directly, so the command's
    // registration is tested too.
    ASSERT_TRUE(host().calls().run_command("murmel.send_clipboard"));
    ASSERT_EQ(transport().sent.size(), 1u);
    const uint64_t id = transport().sent[0].id;
    EXPECT_EQ(app().model().messages().back().delivery_state, kDeliverySent);
    // The acknowledgement names this node as the message's sender, as the app's own node id.
    transport().queue_ack(id, app().model().config().node_id);
    frame();
    EXPECT_EQ(app().model().messages().back().delivery_state, kDeliveryDelivered);
    EXPECT_EQ(app().chat_store().load_messages(501, 100, 0).back().delivery_state, kDeliveryDelivered);
    // A second acknowledgement changes nothing.
    transport().queue_ack(id, app().model().config().node_id);
    frame();
    EXPECT_EQ(app().chat_store().load_messages(501, 100, 0).back().delivery_state, kDeliveryDelivered);

    // 777 has no session from SetUp, so this message is Failed at once rather than left Sent.
    app().select_conversation(777);
    ASSERT_TRUE(host().calls().run_command("murmel.send_clipboard"));
    EXPECT_EQ(app().model().messages().back().delivery_state, kDeliveryFailed);
    EXPECT_EQ(app().chat_store().load_messages(777, 100, 0).back().delivery_state, kDeliveryFailed);
}

// A peer sends a message again when our acknowledgement did not reach it
// (its connection closed, or either side restarted): stored, shown and
// counted as unread once.
TEST_F(ChatAppEvents, AMessageThatArrivesAgainIsShownAndCountedOnce) {
    ChatModel& model = app().model();
    transport().queue_message(peer_message(1, 501, "Ann", "hi"));
    // The same id twice before the conversation is opened still counts one unread.
    transport().queue_message(peer_message(1, 501, "Ann", "hi"));
    frame();
    EXPECT_EQ(model.find_conversation(501)->unread_count, 1);
    app().select_conversation(501);
    // A third copy arriving while the conversation is shown adds neither a row in the view nor one
    // in the store; only id 2 is new.
    transport().queue_message(peer_message(1, 501, "Ann", "hi"));
    transport().queue_message(peer_message(2, 501, "Ann", "new"));
    frame();
    ASSERT_EQ(model.messages().size(), 2u);
    EXPECT_EQ(model.messages()[0].text, "hi");
    EXPECT_EQ(model.messages()[1].text, "new");
    EXPECT_EQ(app().chat_store().load_messages(501, 100, 0).size(), 2u);
}

// What no peer acknowledged before murmel stopped is handed to the next
// transport, oldest first, to go again once its peer is connected; the
// acknowledgement then makes it Delivered. Delivered, failed and received
// messages are not handed over.
TEST_F(ChatAppEvents, OwnMessagesStillSentGoToTheNextTransportOldestFirst) {
    // This first message creates conversation 501 for the own messages stored below.
    transport().queue_message(peer_message(1, 501, "Ann", "hi"));
    frame();
    const uint64_t self = app().model().config().node_id;
    // Stores an own message straight into the chat store, bypassing the transport, so only the
    // restart can hand it over.
    auto own = [&](uint64_t id, int64_t at, int32_t state) {
        ChatMessage m = make_text_message(id, 501, self, "me", "m" + std::to_string(id), at);
        m.delivery_state = state;
        EXPECT_TRUE(app().chat_store().insert_message(m));
    };
    // Of these five only the two Sent ones go again, ordered by when they were written: 12 at 1000
    // before 11 at 3000. The Sending one at 500 is older than both but is not handed over.
    own(11, 3000, kDeliverySent);
    own(12, 1000, kDeliverySent);
    own(13, 2000, kDeliveryDelivered);
    own(14, 2500, kDeliveryFailed);
    own(15, 500, kDeliverySending);
    // Stopping and starting gives a fresh transport, whose resends list records what the app
    // handed it at start.
    stop();
    start();
    std::vector<uint64_t> handed;
    for (const ChatMessage& m : transport().resends) handed.push_back(m.id);
    EXPECT_EQ(handed, (std::vector<uint64_t>{12, 11}));
    ASSERT_EQ(transport().resends.size(), 2u);
    EXPECT_EQ(transport().resends[0].conversation_id, 501u);
    ASSERT_EQ(transport().resends[0].parts.size(), 1u);
    EXPECT_EQ(std::get<TextPart>(transport().resends[0].parts[0]).text, "m12");

    // Acknowledging only 12 proves the acknowledgement is matched by id: 11 stays Sent.
    transport().queue_ack(12, self);
    frame();
    std::map<uint64_t, int32_t> states;
    for (const ChatMessage& m : app().chat_store().load_messages(501, 100, 0)) states[m.id] = m.delivery_state;
    EXPECT_EQ(states.at(12), kDeliveryDelivered);
    EXPECT_EQ(states.at(11), kDeliverySent);
}

TEST_F(ChatAppEvents, TypingNoticesExpireOnTheFrameClock) {
    transport().queue_message(peer_message(1, 501, "Ann", "hi"));
    frame();
    app().select_conversation(501);
    transport().queue_event(TypingStarted{501, 501, "Ann"});
    // The notice is gone after 4.9 more seconds plus 0.2 (clock 7.1) but not after 4.9 alone
    // (clock 6.9), so it lasts five seconds on the frame clock.
    frame(1.0);  // clock 2.0: expires at 7.0
    EXPECT_EQ(app().model().snapshot().typing_text, "Ann is typing...");
    frame(4.9);
    EXPECT_EQ(app().model().snapshot().typing_text, "Ann is typing...");
    frame(0.2);
    EXPECT_EQ(app().model().snapshot().typing_text, "");
    // A start and a stop in the same frame leave no typing entry behind.
    transport().queue_event(TypingStarted{501, 501, "Ann"});
    transport().queue_event(TypingStopped{501, 501});
    frame();
    EXPECT_TRUE(app().model().typing_entries().empty());
}

TEST_F(ChatAppEvents, TransferEventsUpdateTheViewAndOnlyReceivedFilesAreSaved) {
    kelvane::test_support::TempDir files;
    BlobStore& blobs = app().blob_store();
    // An upload of this node's own, imported from a file; its completion below must not put
    // anything in downloads.
    const uint64_t own = blobs.import_file(files.write("mine.txt", "my upload"));
    ASSERT_NE(own, 0u);
    const uint64_t theirs = 4242;
    // The offered name carries a parent step; the file is still saved as notes.txt inside
    // downloads.
    ASSERT_TRUE(blobs.create_incoming(theirs, 5, "text/plain", "../notes.txt"));
    ASSERT_TRUE(blobs.write_chunk(theirs, 0, "hello", 5));
    ASSERT_TRUE(blobs.finish_incoming(theirs));

    transport().queue_message(peer_message(1, 501, "Ann", "hi"));
    frame();
    app().select_conversation(501);
    ChatMessage with_file = peer_message(2, 501, "Ann", "");
    with_file.parts.clear();
    Attachment a;
    a.blob_id = theirs;
    a.text = "notes.txt";
    a.size = 5;
    with_file.parts.push_back(FilePart{a});
    transport().queue_message(with_file);
    frame();
    ASSERT_EQ(app().model().messages().back().blob_id, theirs);

    // Zero of zero bytes shows 0.0, not a division by zero; 1 of 4 shows 0.25.
    transport().queue_event(TransferProgress{theirs, 0, 0});
    frame();
    EXPECT_FLOAT_EQ(app().model().messages().back().transfer_progress, 0.0f);
    transport().queue_event(TransferProgress{theirs, 1, 4});
    frame();
    EXPECT_FLOAT_EQ(app().model().messages().back().transfer_progress, 0.25f);
    transport().queue_event(TransferFailed{theirs, "peer_not_connected"});
    frame();
    EXPECT_EQ(app().model().messages().back().transfer_state, kTransferFailedState);
    EXPECT_THAT(log_texts(), testing::Contains("transfer failed: peer_not_connected"));

    // A completion after a failure returns the message to no transfer state.
    transport().queue_event(TransferCompleted{own});
    transport().queue_event(TransferCompleted{theirs});
    frame();
    EXPECT_EQ(app().model().messages().back().transfer_state, kTransferNone);
    const std::string downloads = data_dir() + "/kelvane/downloads";
    EXPECT_EQ(kelvane::test_support::read_file(downloads + "/notes.txt"), "hello");
    // The own upload's name reads back empty from downloads: completing an outgoing transfer saves
    // nothing.
    EXPECT_EQ(kelvane::test_support::read_file(downloads + "/mine.txt"), "");
    std::vector<kelvane::devhost::Notification> notes = notifications();
    // One notification only, for the received file, with a five-second duration.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].title, "Murmel");
    EXPECT_EQ(notes[0].message, "Received: notes.txt\n" + downloads + "/notes.txt");
    EXPECT_EQ(notes[0].duration, 5);
}

TEST_F(ChatAppEvents, AHostileFileNameIsSavedAndAnnouncedUnderItsSafeName) {
    BlobStore& blobs = app().blob_store();
    const std::string downloads = data_dir() + "/kelvane/downloads";
    std::set<std::string> saved;
    uint64_t id = 7000;
    // Each case gives the name a peer offers and the name expected to be kept after cleaning; ids
    // start at 7001 so each transfer is its own blob.
    for (const auto& name : hostile_file_names()) {
        // A blob without any name is not saved at all (a transfer always
        // stores one); a name that cleaning empties is.
        if (name.offered.empty()) continue;
        SCOPED_TRACE(name.offered);
        ++id;
        ASSERT_TRUE(blobs.create_incoming(id, 3, "application/octet-stream", name.offered));
        ASSERT_TRUE(blobs.write_chunk(id, 0, "abc", 3));
        ASSERT_TRUE(blobs.finish_incoming(id));
        const size_t before = notifications().size();
        transport().queue_event(TransferCompleted{id});
        frame();
        // A name already saved gets the blob id before its extension.
        std::string file = name.kept;
        if (saved.count(file) != 0) {
            const size_t dot = file.rfind('.');
            const std::string tag = "_" + std::to_string(id);
            file = dot == std::string::npos ? file + tag : file.substr(0, dot) + tag + file.substr(dot);
        }
        saved.insert(file);
        const std::vector<kelvane::devhost::Notification> notes = notifications();
        ASSERT_EQ(notes.size(), before + 1);
        // The notification shows the cleaned name but the path of the file actually written, which
        // may carry the id tag.
        EXPECT_EQ(notes.back().message, "Received: " + name.kept + "\n" + downloads + "/" + file);
        EXPECT_EQ(kelvane::test_support::read_file(downloads + "/" + file), "abc");
    }
    // Every file landed in the downloads folder itself, one per transfer.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(downloads), std::filesystem::directory_iterator()),
              static_cast<std::ptrdiff_t>(saved.size()));
}

}  // namespace
}  // namespace murmel_test
