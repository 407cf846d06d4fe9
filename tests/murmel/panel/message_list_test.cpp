// The message area in a long chat: bubbles are added and changed in place,
// so the widgets a chat costs grow with its messages, not with their square.
#include <gmock/gmock.h>

#include "devhost/services/widget_tree.h"
#include "devhost/user/finders.h"
#include "tests/murmel/chat_app_fixture.h"

namespace murmel_test {
namespace {

using kelvane::devhost::WidgetKind;
using kelvane::devhost::WidgetTree;

class MessageList : public OpenChatTest {
protected:
    // Widgets the host has made so far, and those it still has.
    size_t made() { return host().service<WidgetTree>().table().added(); }
    size_t alive() { return host().service<WidgetTree>().size(); }
    const kelvane::plugin::murmel::MessageList& shown() { return app().panel()->messages(); }

    MessageView message(uint64_t id, int32_t role = kRolePeer) {
        MessageView view;
        view.id = id;
        view.role = role;
        view.sender_name = role == kRolePeer ? "demo-peer" : "";
        view.text = "message " + std::to_string(id);
        view.time_text = "10:00";
        view.delivery_state = kDeliverySent;
        return view;
    }

    // One message a frame, as a chat brings them.
    void chat(uint64_t first, uint64_t count, int32_t role = kRolePeer) {
        for (uint64_t id = first; id < first + count; ++id) {
            app().model().append_message(message(id, role));
            frame();
        }
    }
};

TEST_F(MessageList, ALongChatMakesWidgetsInProportionToItsMessages) {
    const size_t before = made();
    chat(1, 300);
    // A bubble is five widgets (margin, frame, column, meta line, body); the
    // notice it replaces two more. Rebuilding every bubble for each new
    // message would make about 5 * 300 * 301 / 2 = 225,750.
    EXPECT_LE(made() - before, 300u * 5 + 2);
    EXPECT_EQ(shown().bubble_count(), 300u);
    EXPECT_NE(find("message 1", WidgetKind::text_block), 0u);
    EXPECT_NE(find("message 300", WidgetKind::text_block), 0u);
    // Idle frames after it write nothing.
    const size_t settled = made();
    frame();
    frame();
    EXPECT_EQ(made(), settled);
}

TEST_F(MessageList, MessagesBeyondWhatTheModelKeepsLeaveTheWidgetsBounded) {
    const size_t before = made();
    chat(1, 1100);
    // The model keeps the newest 512: older bubbles leave an empty shell, and
    // as many shells as that make the area new once.
    EXPECT_LE(made() - before, 1100u * 5 + kMaxMessageViews * 5 + 2);
    EXPECT_EQ(shown().bubble_count(), kMaxMessageViews);
    EXPECT_LE(alive(), kMaxMessageViews * 6 + 64);
    EXPECT_EQ(find("message 588", WidgetKind::text_block), 0u);
    EXPECT_NE(find("message 589", WidgetKind::text_block), 0u);
    EXPECT_NE(find("message 1100", WidgetKind::text_block), 0u);
}

TEST_F(MessageList, ADeliveryReportRewritesOneMetaLine) {
    chat(1, 3, kRoleOwn);
    const WidgetHandle body = find("message 2", WidgetKind::text_block);
    ASSERT_NE(body, 0u);
    const size_t before = made();
    app().model().update_delivery_state(2, kDeliveryDelivered);
    frame();
    EXPECT_EQ(made(), before);
    EXPECT_NE(find("You \xE2\x80\xA2 10:00 \xE2\x80\xA2 Delivered", WidgetKind::label), 0u);
    EXPECT_EQ(find("message 2", WidgetKind::text_block), body);
}

TEST_F(MessageList, APreviewThatBecomesReadyRemakesOnlyItsBubble) {
    MessageView file = message(1);
    file.attachment_kind = kAttachmentImage;
    file.attachment_name = "q.png";
    file.blob_id = 801;
    file.transfer_state = kTransferDownloading;
    app().model().append_message(file);
    chat(2, 2);
    const WidgetHandle later = find("message 3", WidgetKind::text_block);
    ASSERT_NE(later, 0u);
    EXPECT_TRUE(kelvane::devhost::find_by_kind(host(), WidgetKind::canvas).empty());

    app().model().set_attachment_state(801, kTransferNone);
    app().model().set_attachment_preview(801, 7, 120, 100, data_dir() + "/none.jpg");
    const size_t before = made();
    frame();
    EXPECT_EQ(kelvane::devhost::find_by_kind(host(), WidgetKind::canvas).size(), 1u);
    // Its meta line, body and card (box, frame, column, canvas, caption).
    EXPECT_LE(made() - before, 7u);
    EXPECT_EQ(find("message 3", WidgetKind::text_block), later);
}

TEST_F(MessageList, AnotherConversationOrAClearedHistoryMakesTheAreaAgain) {
    chat(1, 3);
    const WidgetHandle body = find("message 1", WidgetKind::text_block);
    ASSERT_NE(body, 0u);
    app().model().ensure_conversation(777, 777, "other");
    app().select_conversation(777);
    frame();
    EXPECT_TRUE(host().service<WidgetTree>().was_removed(body));
    EXPECT_NE(find("No messages yet.", WidgetKind::text_block), 0u);
    EXPECT_EQ(shown().bubble_count(), 0u);

    app().select_conversation(kDemo);
    frame();
    ASSERT_TRUE(host().calls().run_command("murmel.clear_history"));
    frame();
    // Cleared, not empty: the history is kept.
    EXPECT_EQ(find("No messages yet.", WidgetKind::text_block), 0u);
    EXPECT_NE(find("Cleared from view; the history is kept. To see it again, choose another conversation, then this "
                   "one again.",
                   WidgetKind::text_block),
              0u);
    EXPECT_EQ(shown().bubble_count(), 0u);
}

}  // namespace
}  // namespace murmel_test
