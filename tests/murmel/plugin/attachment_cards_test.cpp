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
#include "tests/support/temp_dir.h"

namespace murmel_test {
namespace {

constexpr uint64_t kPeer = 501;
constexpr uint64_t kTheirs = 4242;

ChatMessage message_from_peer(uint64_t id, const std::vector<ContentPart>& parts) {
    ChatMessage m;
    m.id = id;
    m.conversation_id = kPeer;
    m.sender_node_id = kPeer;
    m.sender_name = "Ann";
    m.created_at_ms = 1000 + static_cast<int64_t>(id);
    m.parts = parts;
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
        transport().queue_message(message_from_peer(1, {TextPart{"hi"}}));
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

struct EndingCase {
    const char* name;
    Ending ending;
    const char* live;   // the card's status once the transport reported the ending
    const char* later;  // after a restart
};

class IncomingFile : public AttachmentCards, public testing::WithParamInterface<EndingCase> {};

TEST_P(IncomingFile, IsUnavailableUntilWholeAndStaysSoAfterARestart) {
    const EndingCase& c = GetParam();
    Attachment file;
    file.blob_id = kTheirs;
    file.mime = "text/plain";
    file.size = 5;
    file.text = "notes.txt";
    transport().queue_message(message_from_peer(2, {FilePart{file}}));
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

    switch (c.ending) {
        case Ending::whole:
            ASSERT_TRUE(blobs.write_chunk(kTheirs, 2, "llo", 3));
            ASSERT_TRUE(blobs.finish_incoming(kTheirs));
            transport().queue_event(TransferCompleted{kTheirs});
            break;
        case Ending::failed:
            ASSERT_TRUE(blobs.abort_incoming(kTheirs));
            transport().queue_event(TransferFailed{kTheirs, "session_lost"});
            break;
        case Ending::process_ended:
            break;
    }
    frame();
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
                    EndingCase{"Failed", Ending::failed, "Transfer failed", "Unavailable"},
                    EndingCase{"ProcessEnded", Ending::process_ended, "Downloading \xE2\x80\xA2 40%", "Unavailable"}),
    [](const testing::TestParamInfo<EndingCase>& param_info) { return std::string(param_info.param.name); });

class OutgoingFile : public AttachmentCards, public testing::WithParamInterface<EndingCase> {};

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

    switch (c.ending) {
        case Ending::whole:
            transport().queue_event(TransferCompleted{blob});
            break;
        case Ending::failed:
            transport().queue_event(TransferFailed{blob, "session_lost"});
            break;
        case Ending::process_ended:
            break;
    }
    frame();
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

// A peer's message naming a blob of this node's own shows no file of it.
TEST_F(AttachmentCards, APeerCardNamingAnOwnBlobIsUnavailable) {
    kelvane::test_support::TempDir files("murmel-cards");
    const uint64_t own = app().blob_store().import_file(files.write("mine.txt", "private"));
    ASSERT_NE(own, 0u);
    Attachment file;
    file.blob_id = own;
    file.mime = "text/plain";
    file.size = 7;
    file.text = "mine.txt";
    transport().queue_message(message_from_peer(3, {FilePart{file}}));
    frame();
    EXPECT_EQ(status_of(own), "Unavailable");
}

}  // namespace
}  // namespace murmel_test
