// What the cards of attachments say while a file comes and goes, and after
// murmel starts again: a card never looks like a received file without the
// whole file in the store, and never says an upload is done before the peer
// has the file.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>

#include "murmel/app/message_view.h"
#include "murmel/panel/message_texts.h"
#include "tests/murmel/chat_app_fixture.h"
#include "tests/murmel/support/earlier_releases.h"
#include "tests/support/temp_dir.h"

namespace murmel_test {
namespace {

constexpr uint64_t kPeer = 501;
constexpr uint64_t kTheirs = 4242;

// Ann's message carrying one text file.
ChatMessage file_from_peer(uint64_t id, uint64_t blob, const std::string& name, uint64_t size) {
    Attachment file;
    file.blob_id = blob;
    file.mime = "text/plain";
    file.size = size;
    file.text = name;
    ChatMessage m = peer_message(id, kPeer, "Ann", "");
    m.parts = {FilePart{file}};
    return m;
}

class AttachmentCards : public ChatAppTest {
protected:
    void SetUp() override {
        prepare_transport = [](ScriptedTransport& t) {
            t.report_peers = false;
            t.sessions = {kPeer};
        };
        start();
        transport().queue_message(peer_message(1, kPeer, "Ann", "hi"));
        frame();
        app().select_conversation(kPeer);
    }

    // murmel ends and starts again (the transport ends nothing on its way
    // out, as when the process is killed) with the conversation shown.
    void restart() {
        stop();
        start();
        app().select_conversation(kPeer);
    }

    // The status the card of the attachment `blob` shows; "(no card)" without one.
    std::string status_of(uint64_t blob) {
        for (const MessageView& view : app().model().messages()) {
            if (view.attachment_kind != kAttachmentNone && view.blob_id == blob) return transfer_status_text(view);
        }
        return "(no card)";
    }
};

enum class Ending { whole, failed, process_ended };

class AttachmentEnding : public AttachmentCards {
protected:
    // The transport reports how the transfer of `blob` ended; a process that
    // ended reports nothing.
    void report(uint64_t blob, Ending ending) {
        if (ending == Ending::whole) transport().queue_event(TransferCompleted{blob});
        if (ending == Ending::failed) transport().queue_event(TransferFailed{blob, "session_lost"});
        frame();
    }
};

struct EndingCase {
    const char* name;
    Ending ending;
    const char* live;   // the card's status once the transport reported the ending
    const char* later;  // after a restart
};

class IncomingFile : public AttachmentEnding, public testing::WithParamInterface<EndingCase> {};

TEST_P(IncomingFile, IsUnavailableUntilWholeAndStaysSoAfterARestart) {
    const EndingCase& c = GetParam();
    transport().queue_message(file_from_peer(2, kTheirs, "notes.txt", 5));
    frame();
    // The message comes before its file.
    EXPECT_EQ(status_of(kTheirs), "Unavailable");

    BlobStore& blobs = app().blob_store();
    ASSERT_TRUE(blobs.create_incoming(kTheirs, 5, "text/plain", "notes.txt"));
    transport().queue_event(TransferProgress{kTheirs, 0, 5});
    frame();
    EXPECT_EQ(status_of(kTheirs), "Downloading \xE2\x80\xA2 0%");
    ASSERT_TRUE(blobs.write_chunk(kTheirs, 0, "he", 2));
    transport().queue_event(TransferProgress{kTheirs, 2, 5});
    frame();
    EXPECT_EQ(status_of(kTheirs), "Downloading \xE2\x80\xA2 40%");
    // Shown again (another conversation and back), it is still on its way.
    app().select_conversation(kPeer);
    EXPECT_EQ(status_of(kTheirs), "Downloading \xE2\x80\xA2 40%");

    // What the transport did to the store before it reports the ending.
    if (c.ending == Ending::whole) {
        ASSERT_TRUE(blobs.write_chunk(kTheirs, 2, "llo", 3));
        ASSERT_TRUE(blobs.finish_incoming(kTheirs));
    } else if (c.ending == Ending::failed) {
        ASSERT_TRUE(blobs.abort_incoming(kTheirs));
    }
    report(kTheirs, c.ending);
    EXPECT_EQ(status_of(kTheirs), c.live);

    restart();
    EXPECT_EQ(status_of(kTheirs), c.later);
    const BlobRecord record = app().blob_store().get(kTheirs);
    if (c.ending == Ending::whole) {
        EXPECT_EQ(record.status, static_cast<int32_t>(BlobStatus::received));
    } else {
        // Nothing half written is kept, nor waited for.
        EXPECT_EQ(record.status, static_cast<int32_t>(BlobStatus::failed));
        EXPECT_FALSE(std::filesystem::exists(app().blob_store().path_for(kTheirs)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, IncomingFile,
    testing::Values(EndingCase{"Whole", Ending::whole, "", ""},
                    EndingCase{"Failed", Ending::failed,
                               "Transfer failed \xE2\x80\xA2 the connection to Ann was lost; ask Ann to send it again",
                               "Unavailable"},
                    EndingCase{"ProcessEnded", Ending::process_ended, "Downloading \xE2\x80\xA2 40%", "Unavailable"}),
    [](const testing::TestParamInfo<EndingCase>& param_info) { return std::string(param_info.param.name); });

class OutgoingFile : public AttachmentEnding, public testing::WithParamInterface<EndingCase> {};

TEST_P(OutgoingFile, IsDoneOnlyOnceThePeerHasItAlsoAfterARestart) {
    const EndingCase& c = GetParam();
    kelvane::test_support::TempDir files("murmel-cards");
    app().attach_file(files.write("report.txt", "twelve bytes"));
    ASSERT_EQ(transport().uploads.size(), 1u);
    const uint64_t blob = transport().uploads[0].blob_id;
    EXPECT_EQ(status_of(blob), "Uploading \xE2\x80\xA2 0%");
    EXPECT_EQ(app().blob_store().get(blob).status, static_cast<int32_t>(BlobStatus::sending));
    transport().queue_event(TransferProgress{blob, 12, 12});
    frame();
    // Every byte queued: the peer has not said it has them.
    EXPECT_EQ(status_of(blob), "Uploading \xE2\x80\xA2 100%");

    report(blob, c.ending);
    EXPECT_EQ(status_of(blob), c.live);
    restart();
    EXPECT_EQ(status_of(blob), c.later);
    // The file stays openable on this side whatever became of the upload.
    EXPECT_TRUE(blob_usable(app().blob_store().get(blob)));
}

INSTANTIATE_TEST_SUITE_P(Endings, OutgoingFile,
                         testing::Values(EndingCase{"Confirmed", Ending::whole, "", ""},
                                         EndingCase{"Failed", Ending::failed, "Transfer failed", "Transfer failed"},
                                         EndingCase{"ProcessEnded", Ending::process_ended,
                                                    "Uploading \xE2\x80\xA2 100%", "Transfer failed"}),
                         [](const testing::TestParamInfo<EndingCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// The receiver's answer that the file is whole comes after this side gave
// the upload up (its connection ended first), live or after a restart: from
// the peer the file went to, the card turns plain and its message Delivered,
// for good; from anyone else it changes nothing.
struct LateAnswerCase {
    const char* name;
    bool restart_first;
    uint64_t from;
    const char* status;
    int32_t delivery;
};

class LateAnswer : public AttachmentCards, public testing::WithParamInterface<LateAnswerCase> {
protected:
    // The delivery state of the message carrying `blob`; -1 without one.
    int32_t delivery_of(uint64_t blob) {
        for (const MessageView& view : app().model().messages()) {
            if (view.blob_id == blob) return view.delivery_state;
        }
        return -1;
    }
};

TEST_P(LateAnswer, TurnsAGivenUpUploadSentOnlyFromItsPeer) {
    const LateAnswerCase& c = GetParam();
    kelvane::test_support::TempDir files("murmel-cards");
    app().attach_file(files.write("report.txt", "twelve bytes"));
    ASSERT_EQ(transport().uploads.size(), 1u);
    const uint64_t blob = transport().uploads[0].blob_id;
    transport().queue_event(TransferProgress{blob, 12, 12});
    transport().queue_event(TransferFailed{blob, "session_lost"});
    frame();
    ASSERT_EQ(status_of(blob), "Transfer failed");
    ASSERT_EQ(delivery_of(blob), kDeliverySent);
    if (c.restart_first) restart();

    transport().queue_event(UploadConfirmed{blob, c.from});
    frame();
    EXPECT_EQ(status_of(blob), c.status);
    EXPECT_EQ(delivery_of(blob), c.delivery);
    restart();
    EXPECT_EQ(status_of(blob), c.status);
    EXPECT_EQ(delivery_of(blob), c.delivery);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LateAnswer,
    testing::Values(LateAnswerCase{"FromItsPeer", false, kPeer, "", kDeliveryDelivered},
                    LateAnswerCase{"FromItsPeerAfterARestart", true, kPeer, "", kDeliveryDelivered},
                    LateAnswerCase{"FromAnotherPeer", false, kPeer + 1, "Transfer failed", kDeliverySent},
                    LateAnswerCase{"FromAnotherPeerAfterARestart", true, kPeer + 1, "Transfer failed", kDeliverySent}),
    [](const testing::TestParamInfo<LateAnswerCase>& param_info) { return std::string(param_info.param.name); });

// The upload was given up while the release before the index of
// attachments ran, on a database this release or the release that made the
// index had made: it stored the file's message with its one insert, and this
// release starts on that database. The receiver, who has the file whole,
// answers again: the card turns plain and the message Delivered, and stays
// so after a restart.
TEST_F(AttachmentCards, ALateAnswerFindsAnUploadTheReleaseBeforeTheIndexGaveUp) {
    struct Case {
        const char* name;
        const char* left_as;  // what the database was left as before that release ran; null: as this one left it
    };
    const Case cases[] = {
        {"after this release", nullptr},
        {"after the release that made the index", kAsReleaseWithIndexOnly},
    };
    kelvane::test_support::TempDir files("murmel-cards");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app().attach_file(files.write(std::string("report-") + c.name + ".txt", "twelve bytes"));
        ASSERT_FALSE(transport().uploads.empty());
        const uint64_t blob = transport().uploads.back().blob_id;
        const std::vector<ChatMessage> stored = app().chat_store().load_messages(kPeer, 1, 0);
        ASSERT_EQ(stored.size(), 1u);
        const ChatMessage message = stored[0];
        const std::string path = sqlite3_db_filename(app().chat_store().connection(), "main");
        stop();

        // That release ran instead: the file's message is in the store as
        // it stores one, and the upload, whose connection ended, was given up.
        if (c.left_as != nullptr) {
            ASSERT_EQ(run_sql(path, c.left_as), "");
        }
        const std::string id = std::to_string(static_cast<int64_t>(message.id));
        ASSERT_EQ(run_sql(path, "DELETE FROM message_blobs WHERE message_id = " + id +
                                    "; DELETE FROM messages WHERE id = " + id),
                  "");
        ASSERT_EQ(store_as_release_without_index(path, message), "");

        start();
        app().select_conversation(kPeer);
        ASSERT_EQ(status_of(blob), "Transfer failed");
        transport().queue_event(UploadConfirmed{blob, kPeer});
        frame();
        EXPECT_EQ(status_of(blob), "");
        EXPECT_EQ(app().chat_store().load_messages(kPeer, 1, 0).at(0).delivery_state, kDeliveryDelivered);
        restart();
        EXPECT_EQ(status_of(blob), "");
    }
}

// A peer's message naming a blob of this node's own shows no file of it.
TEST_F(AttachmentCards, APeerCardNamingAnOwnBlobIsUnavailable) {
    kelvane::test_support::TempDir files("murmel-cards");
    const uint64_t own = app().blob_store().import_file(files.write("mine.txt", "private"));
    ASSERT_NE(own, 0u);
    transport().queue_message(file_from_peer(3, own, "mine.txt", 7));
    frame();
    EXPECT_EQ(status_of(own), "Unavailable");
}

}  // namespace
}  // namespace murmel_test
