// A trusted peer floods the host with answers saying a file arrived. Naming
// the upload the host gave up to another peer, against a conversation of
// 5,000 messages with the flooding peer, they cost the host's chat database no
// more than as many answers naming ids nobody knows; both peers stay
// connected, each is answered, and the upload stays given up.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>

#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/protocol/random.h"
#include "murmel/transport/lan_transport_impl.h"
#include "tests/murmel/plugin/loopback_chat_app.h"
#include "tests/murmel/transport/support/recording_manager.h"
#include "tests/support/temp_dir.h"

namespace murmel_test {
namespace {

using murmel_testkit::RecordingManager;

constexpr int kReceipts = 20000;
constexpr int kConversation = 5000;

struct StepBudget {
    uint64_t steps = 0;
    uint64_t limit = UINT64_MAX;
};

// Counts the database's virtual machine steps: what its statements read,
// whatever the machine's speed. Past the limit every statement is stopped, so
// that a flood that costs without bound ends the test instead of running on.
int count_step(void* budget) {
    auto* b = static_cast<StepBudget*>(budget);
    return ++b->steps > b->limit ? 1 : 0;
}

class LateReceipts : public LoopbackChatApp {
protected:
    void SetUp() override {
        LoopbackChatApp::SetUp();
        if (HasFatalFailure()) return;
        own_ = app().model().config().node_id;
    }

    // One frame of the host and one tick of each peer.
    void round() {
        frame(0.02);
        carol_.tick(0.02);
        bob_.tick(0.02);
    }
    bool rounds_until(const std::function<bool()>& done, int limit = 5000) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            round();
        }
        return done();
    }

    void trust(const RecordingManager& peer) {
        ASSERT_TRUE(app().trust_store().set_trust_state(static_cast<int32_t>(IdentityKind::verified),
                                                        peer.fingerprint(), TrustState::trusted));
        Conversation c;
        c.id = peer.node_id();
        c.remote_node_id = peer.node_id();
        c.title = peer.manager.local_node().name;
        ASSERT_TRUE(app().chat_store().upsert_conversation(c));
    }

    // Carol sends `count` answers naming `blob`, then a text; the host's
    // acknowledgement of the text says it read every answer before it. The
    // steps the host's chat database took meanwhile.
    uint64_t flood(uint64_t blob, uint64_t limit) {
        StepBudget budget;
        budget.limit = limit;
        sqlite3_progress_handler(app().chat_store().connection(), 1, count_step, &budget);
        const std::string receipt = build_blob_id(blob);
        for (int i = 0; i < kReceipts; ++i)
            EXPECT_TRUE(carol_.manager.send_frame(own_, FrameType::blob_complete, 0, receipt));
        ChatPayload echo;
        echo.msg_id = random_id();
        echo.conv_id = own_;
        echo.parts.emplace_back(TextPart{"are you there"});
        echo.ts = 1000;
        EXPECT_TRUE(carol_.manager.send_frame(own_, FrameType::chat, 0, build_chat_message(echo)));
        const std::string answer = build_ack(echo.msg_id);
        const bool answered = rounds_until([&] {
            for (const auto& f : carol_.record.frames)
                if (f.type == FrameType::ack && f.payload == answer) return true;
            return false;
        });
        sqlite3_progress_handler(app().chat_store().connection(), 0, nullptr, nullptr);
        EXPECT_TRUE(answered) << "the host answers carol after her flood";
        return budget.steps;
    }

    uint64_t own_ = 0;
    RecordingManager carol_{0x33, "carol"};
    RecordingManager bob_{0x44, "bob"};
};

TEST_F(LateReceipts, AFloodNamingAnotherPeersGivenUpUploadCostsWhatUnknownIdsCost) {
    trust(carol_);
    trust(bob_);
    // The host's history: a long conversation with carol, and an upload to
    // bob that failed and so stays "sending".
    sqlite3* db = app().chat_store().connection();
    ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int i = 0; i < kConversation; ++i) {
        ChatMessage m = make_text_message(next_message_id(), carol_.node_id(), i % 2 == 0 ? own_ : carol_.node_id(),
                                          "x", "line " + std::to_string(i), 1000 + i);
        m.delivery_state = kDeliveryDelivered;
        ASSERT_TRUE(app().chat_store().insert_message(m));
    }
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    kelvane::test_support::TempDir files("murmel-late");
    BlobStore& blobs = app().blob_store();
    const uint64_t upload = blobs.import_file(files.write("for-bob.txt", "bytes for bob"));
    ASSERT_NE(upload, 0u);
    ASSERT_TRUE(blobs.set_status(upload, static_cast<int32_t>(BlobStatus::sending)));
    ChatMessage to_bob = make_text_message(next_message_id(), bob_.node_id(), own_, "x", "", 9000);
    to_bob.parts = {FilePart{Attachment{upload, "text/plain", 13, 0, 0, 0, 0, "for-bob.txt"}}};
    to_bob.delivery_state = kDeliverySent;
    ASSERT_TRUE(app().chat_store().insert_message(to_bob));

    carol_.manager.connect("127.0.0.1", real_->listen_port(), own_);
    bob_.manager.connect("127.0.0.1", real_->listen_port(), own_);
    ASSERT_TRUE(rounds_until([&] { return carol_.manager.is_established(own_) && bob_.manager.is_established(own_); }));

    const uint64_t unknown = flood(random_id(), UINT64_MAX);
    // A session of its own for the second flood, as the first had.
    carol_.manager.close_session(own_, "again");
    ASSERT_TRUE(rounds_until([&] { return real_->sessions().count_established() == 1; }));
    carol_.manager.connect("127.0.0.1", real_->listen_port(), own_);
    ASSERT_TRUE(rounds_until([&] { return carol_.manager.is_established(own_); }));
    // Stopped well past what the flood of unknown ids took.
    const uint64_t named = flood(upload, 100 * unknown + 1000000);
    std::printf("database steps: %llu for unknown ids, %llu naming bob's upload\n",
                static_cast<unsigned long long>(unknown), static_cast<unsigned long long>(named));
    EXPECT_LE(named, 2 * unknown + 5000);

    EXPECT_TRUE(carol_.manager.is_established(own_));
    EXPECT_TRUE(bob_.manager.is_established(own_));
    EXPECT_EQ(real_->sessions().count_established(), 2u);
    EXPECT_EQ(blobs.get(upload).status, static_cast<int32_t>(BlobStatus::sending)) << "carol cannot confirm it";
    EXPECT_EQ(app().chat_store().load_messages(bob_.node_id(), 10, 0).back().delivery_state, kDeliverySent);
}

}  // namespace
}  // namespace murmel_test
