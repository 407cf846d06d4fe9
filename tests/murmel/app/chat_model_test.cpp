/*
 * Tests ChatModel, the state behind the chat panel, together with clamp_to_utf8_boundary. The
 * model keeps a message list capped at 512, delivery states that only move forward, typing entries
 * that expire by time, and attachment updates found by blob id. It also tracks conversations with
 * titles, drafts, unread counts and scroll, and snapshot gathers all of this, together with peer
 * state, for drawing. Helpers build own-role message views.
 */
#include "murmel/app/chat_model.h"

#include <gtest/gtest.h>

namespace kelvane::plugin::murmel {
namespace {

// Views default to the own role and the sending state, so a test sets only what it checks.
MessageView view(uint64_t id, int32_t state = kDeliverySending) {
    MessageView v;
    v.id = id;
    v.role = kRoleOwn;
    v.delivery_state = state;
    return v;
}

MessageView attachment_view(uint64_t id, uint64_t blob, int32_t kind) {
    MessageView v = view(id);
    v.blob_id = blob;
    v.attachment_kind = kind;
    return v;
}

// The 513th append drops id 1 and the 514th drops id 2, so the oldest message goes first.
TEST(ChatModelMessages, KeepsTheNewest512) {
    ChatModel model;
    for (uint64_t id = 1; id <= 513; ++id) model.append_message(view(id));
    ASSERT_EQ(model.messages().size(), 512u);
    EXPECT_EQ(model.messages().front().id, 2u);
    EXPECT_EQ(model.messages().back().id, 513u);
    model.append_message(view(514));
    EXPECT_EQ(model.messages().size(), 512u);
    EXPECT_EQ(model.messages().front().id, 3u);
}

struct DeliveryCase {
    int32_t from;
    int32_t to;
    int32_t expected;
};

class ChatModelDelivery : public testing::TestWithParam<DeliveryCase> {};

// delivery_state_may_change must agree with the update: true exactly when the state changed to the
// requested one. The cases show that the order is not plain numeric, since 0 may move to 3 but 1
// and 2 may not.
TEST_P(ChatModelDelivery, OnlyMovesForward) {
    ChatModel model;
    model.append_message(view(9, GetParam().from));
    model.update_delivery_state(9, GetParam().to);
    EXPECT_EQ(model.messages()[0].delivery_state, GetParam().expected);
    EXPECT_EQ(delivery_state_may_change(GetParam().from, GetParam().to),
              GetParam().expected == GetParam().to && GetParam().from != GetParam().to);
}

INSTANTIATE_TEST_SUITE_P(Moves, ChatModelDelivery,
                         testing::Values(DeliveryCase{0, 1, 1}, DeliveryCase{0, 2, 2}, DeliveryCase{0, 3, 3},
                                         DeliveryCase{1, 2, 2}, DeliveryCase{1, 3, 1}, DeliveryCase{2, 1, 2},
                                         DeliveryCase{3, 2, 3}, DeliveryCase{1, 0, 1}, DeliveryCase{1, 1, 1},
                                         DeliveryCase{2, 3, 2}),
                         [](const testing::TestParamInfo<DeliveryCase>& param_info) {
                             return std::to_string(param_info.param.from) + "_to_" +
                                    std::to_string(param_info.param.to);
                         });

TEST(ChatModelDelivery, UnknownIdChangesNothing) {
    ChatModel model;
    model.append_message(view(1));
    model.update_delivery_state(2, kDeliverySent);
    EXPECT_EQ(model.messages()[0].delivery_state, kDeliverySending);
}

// expire_typing removes an entry whose expiry is at or before the given time, so 12.0 removes
// Bob's entry. When Ann's entry goes, her conversation's typing flag and name are cleared as well.
TEST(ChatModelTyping, EntriesRenewAndExpire) {
    ChatModel model;
    model.ensure_conversation(7, 7, "Ann");
    model.set_typing(7, true, "Ann", 15.0);
    model.set_typing(8, true, "Bob", 12.0);  // no conversation: still an entry
    ASSERT_EQ(model.typing_entries().size(), 2u);
    model.set_typing(7, true, "Ann", 20.0);  // renewal only moves the expiry
    ASSERT_EQ(model.typing_entries().size(), 2u);
    EXPECT_EQ(model.typing_entries()[0].expires_at, 20.0);

    model.select_conversation(7);
    EXPECT_EQ(model.snapshot().typing_text, "Ann is typing...");

    model.expire_typing(12.0);  // exactly at its expiry
    ASSERT_EQ(model.typing_entries().size(), 1u);
    EXPECT_EQ(model.typing_entries()[0].conversation_id, 7u);
    model.expire_typing(19.999);
    EXPECT_EQ(model.find_conversation(7)->typing, 1);
    model.expire_typing(20.0);
    EXPECT_TRUE(model.typing_entries().empty());
    EXPECT_EQ(model.find_conversation(7)->typing, 0);
    EXPECT_EQ(model.find_conversation(7)->typing_name, "");
    EXPECT_EQ(model.snapshot().typing_text, "");
}

TEST(ChatModelTyping, EmptyNameGivesNoTypingText) {
    ChatModel model;
    model.ensure_conversation(7, 7, "Ann");
    model.select_conversation(7);
    model.set_typing(7, true, "", 5.0);
    EXPECT_EQ(model.snapshot().typing_text, "");
}

// Only the first view with this blob id and an attachment kind changes; the second view of blob 50
// keeps kTransferNone. Setting a preview also marks it ready and records its blob, size and path.
TEST(ChatModelAttachments, UpdatesTheFirstViewShowingTheBlob) {
    ChatModel model;
    model.append_message(view(1));
    model.append_message(attachment_view(2, 50, kAttachmentImage));
    model.append_message(attachment_view(3, 50, kAttachmentFile));
    MessageView plain = view(4);
    plain.blob_id = 60;  // a blob id without an attachment kind does not count
    model.append_message(plain);

    model.set_attachment_progress(50, 0.25f);
    model.set_attachment_state(50, kTransferFailedState);
    model.set_attachment_preview(50, 51, 120, 80, "/p/51");
    const MessageView& first = model.messages()[1];
    EXPECT_FLOAT_EQ(first.transfer_progress, 0.25f);
    EXPECT_EQ(first.transfer_state, kTransferFailedState);
    EXPECT_EQ(first.preview_state, kPreviewReady);
    EXPECT_EQ(first.preview_blob_id, 51u);
    EXPECT_EQ(first.preview_width, 120);
    EXPECT_EQ(first.preview_path, "/p/51");
    EXPECT_EQ(model.messages()[2].transfer_state, kTransferNone);

    // Blob 60 matches only a view without an attachment kind, and blob 99 matches nothing, so
    // neither call changes a view.
    model.set_attachment_state(60, kTransferFailedState);
    model.set_attachment_state(99, kTransferFailedState);
    EXPECT_EQ(model.messages()[3].transfer_state, kTransferNone);
}

// A draft is dropped when nothing valid is selected, and a second ensure_conversation keeps the
// first title. Unread counts for an unknown id are ignored, giving 3. A negative scroll clamps to
// 0, and a selection resets it. mark_read clears Ann's two unread, leaving 1, and only node 6
// appears among the known peers.
TEST(ChatModelConversations, SelectionDraftsUnreadAndSnapshot) {
    ChatModel model;
    EXPECT_EQ(model.total_unread(), 0u);
    model.set_selected_draft("lost", 2);  // nothing selected
    model.ensure_conversation(5, 5, "Ann");
    model.ensure_conversation(5, 5, "Other");
    ASSERT_EQ(model.conversations().size(), 1u);
    EXPECT_EQ(model.conversations()[0].title, "Ann");
    EXPECT_EQ(model.conversations()[0].draft_text, "");

    model.select_conversation(99);  // not in the list
    model.set_selected_draft("lost", 2);
    EXPECT_EQ(model.conversations()[0].draft_text, "");

    model.ensure_conversation(6, 6, "Bob");
    model.increment_unread(5);
    model.increment_unread(5);
    model.increment_unread(6);
    model.increment_unread(77);
    EXPECT_EQ(model.total_unread(), 3u);
    model.set_scroll_offset(-5);
    EXPECT_EQ(model.scroll_offset(), 0);
    model.set_scroll_offset(40);
    model.select_conversation(5);
    EXPECT_EQ(model.scroll_offset(), 0);
    model.set_selected_draft("hi", 1);
    EXPECT_EQ(model.find_conversation(5)->draft_text, "hi");
    model.mark_read(5);

    PeerInfo peer;
    peer.node_id = 6;
    peer.link_state = kLinkConnected;
    model.set_peers({peer});
    PanelViewModel snap = model.snapshot();
    EXPECT_EQ(snap.total_unread, 1);
    EXPECT_EQ(snap.selected_conversation_id, 5u);
    ASSERT_EQ(snap.items.size(), 2u);
    EXPECT_EQ(snap.items[0].peer_known, 0);
    EXPECT_EQ(snap.items[1].peer_known, 1);
    EXPECT_EQ(snap.items[1].peer_connected, 1);
    EXPECT_EQ(snap.room, "main");
}

// A row is renamed, dated by its first message only and given its last
// message; a conversation not in the list is left alone.
TEST(ChatModelConversations, RowsAreRenamedDatedOnceAndGiveTheirLastMessage) {
    ChatModel model;
    model.ensure_conversation(5, 5, "Ann");
    model.rename_conversation(5, "Ann B");
    model.date_conversation(5, 1000);
    model.date_conversation(5, 2000);
    model.set_last_message(5, 3000, "hello");
    // Id 0 and id 77 name no conversation in the list, so each call must leave the only row
    // untouched.
    for (uint64_t absent : {0u, 77u}) {
        model.rename_conversation(absent, "x");
        model.date_conversation(absent, 1);
        model.set_last_message(absent, 1, "x");
    }
    ASSERT_EQ(model.conversations().size(), 1u);
    const Conversation& row = model.conversations()[0];
    EXPECT_EQ(row.title, "Ann B");
    // The second date_conversation, with 2000, does not replace the first.
    EXPECT_EQ(row.created_at_ms, 1000);
    EXPECT_EQ(row.updated_at_ms, 3000);
    EXPECT_EQ(row.last_message_at_ms, 3000);
    EXPECT_EQ(row.last_preview, "hello");
}

}  // namespace
}  // namespace kelvane::plugin::murmel

#include "murmel/app/utf8_cursor.h"

namespace kelvane::plugin::murmel {
namespace {

// Offsets are in bytes: 1 lies inside é (bytes 0 and 1) and moves back to 0, a negative offset
// gives 0, and one past the end gives the size, 3.
TEST(Utf8Cursor, ClampsToCharacterBoundaries) {
    const std::string text =
        "\xC3\xA9"
        "a";
    EXPECT_EQ(clamp_to_utf8_boundary(text, -4), 0);
    EXPECT_EQ(clamp_to_utf8_boundary(text, 1), 0);
    EXPECT_EQ(clamp_to_utf8_boundary(text, 2), 2);
    EXPECT_EQ(clamp_to_utf8_boundary(text, 99), 3);
    EXPECT_EQ(clamp_to_utf8_boundary("", 5), 0);
}

}  // namespace
}  // namespace kelvane::plugin::murmel
