// Defaults and copy/move rules of the shared chat records, and the clock.

#include <gtest/gtest.h>

#include <chrono>

#include "murmel/protocol/chat_records.h"
#include "murmel/protocol/clock.h"

namespace {

using namespace kelvane::plugin::murmel;

// These checks fix the default values, so any change to a default field initialiser in the records
// shows up here.
TEST(ChatRecords, Defaults) {
    const Attachment a;
    EXPECT_EQ(a.blob_id, 0u);
    EXPECT_EQ(a.size, 0u);
    EXPECT_EQ(a.width, 0);
    EXPECT_EQ(a.height, 0);
    EXPECT_EQ(a.duration_ms, 0);
    EXPECT_EQ(a.thumb_blob_id, 0u);
    EXPECT_TRUE(a.mime.empty());
    EXPECT_TRUE(a.text.empty());

    const ChatRuntimeConfig c;
    EXPECT_EQ(c.username, "Kelvane");
    EXPECT_EQ(c.room, "main");
    EXPECT_EQ(c.udp_port, 43890);
    EXPECT_EQ(c.tcp_port, 43891);
    EXPECT_EQ(c.unknown_peer_policy, 0u);
    EXPECT_EQ(c.node_id, 0u);

    const ChatMessage m;
    EXPECT_EQ(m.kind, kMessageNormal);
    EXPECT_EQ(m.delivery_state, kDeliverySending);
    EXPECT_TRUE(m.parts.empty());
}

// Copying must duplicate the variant parts. Moving must leave the source's parts and sender name
// empty, both for construction and for assignment.
TEST(ChatRecords, CopyKeepsPartsMoveEmptiesSource) {
    ChatMessage m;
    m.id = 5;
    // The long name gives the string heap storage, so the emptiness check after the move is not
    // simply a short string left in its inline buffer.
    m.sender_name = "a name long enough to live outside the small-string buffer";
    // In place, as GCC 12 at -O2 warns falsely about a moved variant temporary.
    m.parts.emplace_back(TextPart{"one"});
    Attachment img;
    img.blob_id = 3;
    m.parts.emplace_back(ImagePart{img});

    const ChatMessage copy = m;
    EXPECT_EQ(copy.parts.size(), 2u);
    EXPECT_EQ(std::get<ImagePart>(copy.parts[1]).attachment.blob_id, 3u);

    ChatMessage moved(std::move(m));
    EXPECT_EQ(moved.parts.size(), 2u);
    EXPECT_TRUE(m.parts.empty());  // NOLINT(bugprone-use-after-move): defined behaviour of the record
    EXPECT_TRUE(m.sender_name.empty());

    ChatMessage assigned;
    // m is given the copy's contents again before move-assignment, so the move-assigned source has
    // something to lose.
    m = copy;
    m.sender_name = "x";
    assigned = std::move(m);
    EXPECT_EQ(assigned.sender_name, "x");
    EXPECT_TRUE(m.parts.empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(m.sender_name.empty());
}

TEST(ChatRecords, PartAssignmentReplacesAlternative) {
    // ContentPart holds one alternative at a time. Assigning a FilePart must replace the TextPart
    // rather than fail or keep both.
    ContentPart part = TextPart{"t"};
    Attachment a;
    a.text = "name.bin";
    part = FilePart{a};
    ASSERT_TRUE(std::holds_alternative<FilePart>(part));
    EXPECT_EQ(std::get<FilePart>(part).attachment.text, "name.bin");
}

TEST(Clock, NowMsIsWallClockMilliseconds) {
    using namespace std::chrono;
    // now_ms is read between two system_clock readings in milliseconds since the epoch. A
    // different clock or unit would fall outside this window.
    const int64_t before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const int64_t now = now_ms();
    const int64_t after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

}  // namespace
