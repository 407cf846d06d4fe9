// What the chat panel shows, worked out from the model without a host.
#include "murmel/panel/chat_panel_view.h"

#include <gtest/gtest.h>

namespace kelvane::plugin::murmel {
namespace {

// The separator the view puts between the parts of a joined line; every expected string below is
// built from it rather than spelling it again.
const std::string kDot = " \xE2\x80\xA2 ";

// Builds a snapshot in room "main" with the given items and selected id; username, identity and
// unread stay at their defaults until a test sets them.
PanelViewModel snapshot_with(std::vector<ConversationItem> items, uint64_t selected) {
    PanelViewModel snapshot;
    snapshot.room = "main";
    snapshot.items = std::move(items);
    snapshot.selected_conversation_id = selected;
    return snapshot;
}

// A conversation with only id and title set, so typing, connection, known and unread stay at their
// defaults; with no preview either, its row reads "No messages yet".
ConversationItem item(uint64_t id, std::string title) {
    ConversationItem c;
    c.id = id;
    c.title = std::move(title);
    return c;
}

// An own text with a fixed time and Sent state, so its meta line is You, 09:05 and Sent joined by
// kDot.
MessageView own_text(uint64_t id, std::string text) {
    MessageView view;
    view.id = id;
    view.role = kRoleOwn;
    view.text = std::move(text);
    view.time_text = "09:05";
    view.delivery_state = kDeliverySent;
    return view;
}

// A peer image from Ann with a ready preview and a download at a quarter; blob_id is 40 + id, so
// image(3, ...) carries blob 43, which the card test checks.
MessageView image(uint64_t id, int32_t preview_width, int32_t preview_height) {
    MessageView view;
    view.id = id;
    view.role = kRolePeer;
    view.sender_name = "Ann";
    view.attachment_kind = kAttachmentImage;
    view.attachment_name = "q.png";
    view.text = "q.png";
    view.blob_id = 40 + id;
    view.transfer_state = kTransferDownloading;
    view.transfer_progress = 0.25f;
    view.preview_state = kPreviewReady;
    view.preview_path = "/p.jpg";
    view.preview_blob_id = 7;
    view.preview_width = preview_width;
    view.preview_height = preview_height;
    return view;
}

TEST(ChatPanelView, HeaderLinesFollowTheModel) {
    PanelViewModel snapshot = snapshot_with({}, 0);
    // With no username, identity or unread the status line is the room alone; each field set later
    // adds one part joined by kDot.
    EXPECT_EQ(make_header_view(snapshot, "").status_line, "Room: main");
    snapshot.username = "ann";
    snapshot.identity_text = "AB:CD";
    // identity_text is set but not yet shown, because it joins the status line only once
    // identity_available is nonzero.
    EXPECT_EQ(make_header_view(snapshot, "").status_line, "Room: main" + kDot + "ann");
    snapshot.identity_available = 1;
    snapshot.total_unread = 3;
    // The parts come in order: room, user, identity, unread count, then the note passed as the
    // second argument.
    EXPECT_EQ(make_header_view(snapshot, "History not kept").status_line,
              "Room: main" + kDot + "ann" + kDot + "AB:CD" + kDot + "3 unread" + kDot + "History not kept");
    // Selected id 0 matches no item in the empty list, so title and conversation status both say
    // none is selected; the summary counts the items, plural for 0, and adds the identity text.
    const ChatHeaderView none = make_header_view(snapshot, "");
    EXPECT_EQ(none.title, "No conversation selected");
    EXPECT_EQ(none.conversation_status, "No conversation selected");
    EXPECT_EQ(none.summary, "0 conversations" + kDot + "AB:CD");

    struct Case {
        uint8_t typing, connected, known;
        int32_t unread;
        std::string status;
    };
    // The cases show the status takes the first that holds of typing, connected and known, else
    // Offline; a nonzero unread count adds one more part.
    const Case cases[] = {
        {1, 1, 1, 0, "Typing..."},
        {0, 1, 1, 0, "Connected"},
        {0, 0, 1, 0, "Discovered"},
        {0, 0, 0, 0, "Offline"},
        {0, 1, 1, 2, "Connected" + kDot + "2 unread"},
    };
    for (const Case& c : cases) {
        ConversationItem ann = item(5, "Ann");
        ann.typing = c.typing;
        ann.peer_connected = c.connected;
        ann.peer_known = c.known;
        ann.unread_count = c.unread;
        const ChatHeaderView header = make_header_view(snapshot_with({ann}, 5), "");
        EXPECT_EQ(header.title, "Ann");
        EXPECT_EQ(header.conversation_status, c.status);
        // One item gives the singular "1 conversation", and the fresh snapshot has no identity to
        // add.
        EXPECT_EQ(header.summary, "1 conversation");
    }
}

TEST(ChatPanelView, RowsInModelOrderWithTheirMetaAndBadge) {
    ConversationItem typing = item(1, "Ann");
    typing.typing = 1;
    typing.last_preview = "hi";
    ConversationItem previewed = item(2, "Bob");
    previewed.last_preview = "see you";
    previewed.unread_count = 4;
    ConversationItem connected = item(3, "Cy");
    connected.peer_connected = 1;
    // Id 3 is the third item, so selected_row is its index 2, not its id.
    const ConversationRowsView rows =
        make_conversation_rows(snapshot_with({typing, previewed, connected, item(4, "Di")}, 3));
    ASSERT_EQ(rows.rows.size(), 4u);
    EXPECT_EQ(rows.selected_row, 2);
    // Ann's preview "hi" is hidden because typing wins; Bob's unread 4 becomes a text badge, while
    // zero unread gives no badge at all.
    EXPECT_EQ(rows.rows[0], (PanelRow{"1", "Ann", "Typing...", std::nullopt, 0, 1}));
    EXPECT_EQ(rows.rows[1], (PanelRow{"2", "Bob", "see you", "4", 0, 1}));
    EXPECT_EQ(rows.rows[2], (PanelRow{"3", "Cy", "Connected", std::nullopt, 0, 1}));
    EXPECT_EQ(rows.rows[3], (PanelRow{"4", "Di", "No messages yet", std::nullopt, 0, 1}));
    // A selected id that matches no item gives -1.
    EXPECT_EQ(make_conversation_rows(snapshot_with({item(1, "Ann")}, 9)).selected_row, -1);
}

TEST(ChatPanelView, BubblesOfEachKind) {
    MessageView system;
    system.role = kRoleSystem;
    system.text = "Ann joined";
    // A system message becomes a notice with no meta line.
    const BubbleView notice = make_bubble_view(system);
    EXPECT_EQ(notice.kind, BubbleKind::notice);
    EXPECT_EQ(notice.body, "Ann joined");
    EXPECT_TRUE(notice.meta.empty());

    const BubbleView own = make_bubble_view(own_text(1, "hello"));
    EXPECT_EQ(own.kind, BubbleKind::own);
    EXPECT_EQ(own.meta, "You" + kDot + "09:05" + kDot + "Sent");
    EXPECT_EQ(own.body, "hello");
    // Plain text carries neither a card nor a file line.
    EXPECT_FALSE(own.card || own.file_line);

    // A file's message that says only its name shows it once, in the file line.
    MessageView file = own_text(2, "a.bin");
    file.attachment_kind = kAttachmentFile;
    file.attachment_name = "a.bin";
    file.attachment_size = 2048;
    file.transfer_state = kTransferUploading;
    file.transfer_progress = 0.5f;
    const BubbleView file_bubble = make_bubble_view(file);
    EXPECT_TRUE(file_bubble.body.empty());
    // 2048 bytes read as 2.0 KiB and progress 0.5 as 50%.
    EXPECT_EQ(file_bubble.file_line, "a.bin" + kDot + "2.0 KiB" + kDot + "Uploading" + kDot + "50%");

    // An image whose preview is not ready yet is a file line too; once ready, a card.
    MessageView pending = image(3, 120, 100);
    pending.preview_state = 0;
    EXPECT_TRUE(make_bubble_view(pending).file_line.has_value());
    const BubbleView card = make_bubble_view(image(3, 120, 100));
    ASSERT_TRUE(card.card.has_value());
    // The card's meta line is only the sender, since image() sets no time; the caption is the
    // attachment name and 0.25 progress reads 25%.
    EXPECT_EQ(card.meta, "Ann");
    EXPECT_EQ(card.card->caption, "q.png");
    EXPECT_EQ(card.card->status, "Downloading" + kDot + "25%");
    // Blob 43 is 40 + 3 from image(3, ...); the preview blob is the fixed 7.
    EXPECT_EQ(card.card->blob_id, 43u);
    EXPECT_EQ(card.card->preview_blob_id, 7u);
}

TEST(ChatPanelView, ImageCanvasSizes) {
    // The table shows every canvas stays between 120 and 260 wide and between 84 and 180 tall,
    // sizes inside that range are kept as they are, and 0 by 0 gives 260 by 84.
    const std::pair<std::array<int32_t, 2>, std::array<float, 2>> cases[] = {
        {{1000, 100}, {260.0f, 84.0f}}, {{50, 50}, {120.0f, 84.0f}}, {{400, 1000}, {120.0f, 180.0f}},
        {{120, 100}, {120.0f, 100.0f}}, {{0, 0}, {260.0f, 84.0f}},   {{220, 160}, {220.0f, 160.0f}},
    };
    for (const auto& [preview, canvas] : cases) {
        const CanvasSize size = image_canvas_size(preview[0], preview[1]);
        EXPECT_EQ(size.width, canvas[0]) << preview[0] << "x" << preview[1];
        EXPECT_EQ(size.height, canvas[1]) << preview[0] << "x" << preview[1];
    }
}

TEST(ChatPanelView, OnlyPartsThatComeOrGoChangeABubblesShape) {
    MessageView message = own_text(1, "hello");
    const BubbleShape sent = shape_of(make_bubble_view(message));
    message.delivery_state = kDeliveryDelivered;
    // A new delivery state keeps the same shape, so only the meta text needs rewriting, yet
    // bubble_state still tells the two apart.
    EXPECT_EQ(shape_of(make_bubble_view(message)), sent);
    EXPECT_NE(bubble_state(message), bubble_state(own_text(1, "hello")));

    MessageView downloading = image(2, 120, 100);
    const BubbleShape with_status = shape_of(make_bubble_view(downloading));
    downloading.transfer_progress = 0.75f;
    // A change of progress alone keeps the status line and so the shape.
    EXPECT_EQ(shape_of(make_bubble_view(downloading)), with_status);
    downloading.transfer_state = kTransferNone;  // done: the status line goes
    EXPECT_NE(shape_of(make_bubble_view(downloading)), with_status);

    MessageView pending = image(3, 120, 100);
    pending.preview_state = 0;
    // A preview becoming ready turns the file line into a card, which is a new shape.
    EXPECT_NE(shape_of(make_bubble_view(pending)), shape_of(make_bubble_view(image(3, 120, 100))));
}

TEST(ChatPanelView, TheMessageAreaNotices) {
    const std::vector<MessageView> one = {own_text(1, "x")};
    // Without a selection the area shows the hint; with one and no messages it shows "No messages
    // yet."; with any message it shows no notice.
    EXPECT_EQ(message_area_notice(MessageListInput{false, 0, {}}),
              "Choose a conversation from the split rail to start chatting.");
    EXPECT_EQ(message_area_notice(MessageListInput{true, 5, {}}), "No messages yet.");
    EXPECT_EQ(message_area_notice(MessageListInput{true, 5, one}), std::nullopt);
}

TEST(ChatPanelView, TheWholeViewReadsTheModelWithoutCopyingItsMessages) {
    ChatModel model;
    model.ensure_conversation(5, 5, "Ann");
    model.select_conversation(5);
    model.append_message(own_text(1, "hello"));
    const std::string draft = "half";
    const ChatPanelView view = make_chat_panel_view(model, draft, "");
    EXPECT_TRUE(view.messages.conversation_selected);
    EXPECT_EQ(view.messages.conversation_id, 5u);
    // Equal data pointers show the view refers to the model's own message storage instead of
    // holding a copy.
    EXPECT_EQ(view.messages.messages.data(), model.messages().data());
    EXPECT_EQ(view.draft, "half");
    EXPECT_EQ(view.header.title, "Ann");
    // The only conversation, once selected, is row 0.
    EXPECT_EQ(view.conversations.selected_row, 0);

    model.select_conversation(9);  // no such conversation
    EXPECT_FALSE(make_chat_panel_view(model, draft, "").messages.conversation_selected);
}

}  // namespace
}  // namespace kelvane::plugin::murmel
