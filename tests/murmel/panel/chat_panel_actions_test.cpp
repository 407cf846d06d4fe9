// What a person does in the panel: sending, typing, pasting, dropping files,
// and the pane's saved state.
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "devhost/services/widget_tree.h"
#include "devhost/user/finders.h"
#include "tests/murmel/chat_app_fixture.h"

namespace murmel_test {
namespace {

using kelvane::devhost::Desktop;
using kelvane::devhost::WidgetKind;
using kelvane::devhost::WidgetTree;
using testing::Contains;

// Tests against an open chat. The composer is found by its placeholder, and widget state is read
// from the host's widget tree, so checks see what is on screen rather than the app's own copy.
class PanelActions : public OpenChatTest {
protected:
    WidgetHandle composer() { return find("Type a message", WidgetKind::text_area); }
    const kelvane::devhost::Widget& widget(WidgetHandle h) { return *host().service<WidgetTree>().find(h); }
    // Writes size bytes of 'x'. Size 0 makes an empty file, which the drop table expects to be
    // refused as unreadable.
    std::string file_of_size(const std::string& name, size_t size) {
        const std::string path = data_dir() + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out << std::string(size, 'x');
        return path;
    }
};

// Follows one message from the composer to the transport and on to Delivered, then checks that
// whitespace alone is not sent.
TEST_F(PanelActions, SendMovesThroughSentToDeliveredAndClearsTheComposer) {
    ASSERT_TRUE(user().type_text(composer(), "hello"));
    ASSERT_TRUE(user().click(find("Send", WidgetKind::button)));
    ASSERT_EQ(transport().sent.size(), 1u);
    const ChatMessage& sent = transport().sent.front();
    EXPECT_EQ(std::get<TextPart>(sent.parts.front()).text, "hello");
    EXPECT_EQ(app().draft(), "");
    EXPECT_EQ(widget(composer()).text, "");
    ASSERT_EQ(app().model().messages().size(), 1u);
    EXPECT_EQ(app().model().messages().back().delivery_state, kDeliverySent);
    // The refresh after the send must not put the sent text back into the composer.
    frame();
    EXPECT_EQ(widget(composer()).text, "");
    EXPECT_NE(
        find("You \xE2\x80\xA2 " + app().model().messages().back().time_text + " \xE2\x80\xA2 Sent", WidgetKind::label),
        0u);

    // An acknowledgement carrying this node's own id, handled on the next frame, moves the message
    // from Sent to Delivered and changes its status label.
    transport().queue_ack(sent.id, app().model().config().node_id);
    frame();
    EXPECT_EQ(app().model().messages().back().delivery_state, kDeliveryDelivered);
    EXPECT_NE(find("You \xE2\x80\xA2 " + app().model().messages().back().time_text + " \xE2\x80\xA2 Delivered",
                   WidgetKind::label),
              0u);

    // Blanks alone are not sent and stay in the composer.
    ASSERT_TRUE(user().replace_text(composer(), " \t\n "));
    // The transport still holds only the first message, and the blank draft is left untouched.
    ASSERT_TRUE(user().click(find("Send", WidgetKind::button)));
    EXPECT_EQ(transport().sent.size(), 1u);
    EXPECT_EQ(app().draft(), " \t\n ");
}

// The warning names the limit and the message's size as the limit counts it:
// encoded, where a quote takes two bytes.
TEST_F(PanelActions, TextLongerThanOneFrameIsRefusedWithAWarningThatGivesTheLimit) {
    // The group captures the reported size with its thousands commas, for example "70,034".
    const std::regex said(R"(Message too long to send: ([0-9,]+) bytes once encoded, at most 65,508)");
    const WidgetHandle input = composer();
    // Replaces the draft, presses Send and checks that nothing was sent or stored and that the
    // draft is kept. It returns the warning's number with its commas removed ("70,034" becomes
    // 70034), or -1 when the actions fail, no notification came or the text does not match.
    auto size_said = [&](const std::string& text) -> long {
        const auto replaced = user().replace_text(input, text);
        const auto clicked = user().click(find("Send", WidgetKind::button));
        if (!replaced || !clicked) {
            ADD_FAILURE() << replaced.error << clicked.error;
            return -1;
        }
        EXPECT_TRUE(transport().sent.empty());
        EXPECT_TRUE(app().model().messages().empty());
        EXPECT_EQ(app().draft(), text);
        if (notifications().empty()) return -1;
        EXPECT_EQ(notifications().back().level, "warn");
        std::smatch m;
        const std::string message = notifications().back().message;
        if (!std::regex_match(message, m, said)) {
            ADD_FAILURE() << message;
            return -1;
        }
        std::string digits = m[1].str();
        std::erase(digits, ',');
        return std::stol(digits);
    };
    // The message's own fields hold a random 64-bit id, written in 1 to 20
    // digits, so two sizes may differ by up to 19 bytes besides the text's.
    constexpr long kIdDigits = 19;
    // Each 'a' counts one byte and the message's other fields add more, so the reported size
    // exceeds the text's 70000.
    const long plain = size_said(std::string(70000, 'a'));
    EXPECT_GT(plain, 70000);
    // 5000 more plain bytes must raise the size by 5000, give or take the id's digit slack.
    EXPECT_LE(std::labs(size_said(std::string(75000, 'a')) - (plain + 5000)), kIdDigits);
    // The total length is still 70000, but each of the 1000 quotes counts two bytes, so the size
    // rises by 1000.
    EXPECT_LE(std::labs(size_said(std::string(69000, 'a') + std::string(1000, '"')) - (plain + 1000)), kIdDigits);
}

// The first keystroke sends TypingStarted at once. Nineteen frames of 0.1 s stop just short of
// each threshold, so a renewal or stop sent one frame early or late fails a count.
TEST_F(PanelActions, TypingStartsRenewsEveryTwoSecondsAndStopsAfterFourIdle) {
    ASSERT_TRUE(user().type_text(composer(), "h"));
    ASSERT_EQ(transport().typing.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<TypingStarted>(transport().typing[0]));
    for (int i = 0; i < 19; ++i) frame(0.1);  // 1.9 s
    EXPECT_EQ(transport().typing.size(), 1u);
    frame(0.1);  // 2.0 s
    ASSERT_EQ(transport().typing.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<TypingStarted>(transport().typing[1]));
    for (int i = 0; i < 19; ++i) frame(0.1);  // 3.9 s
    EXPECT_EQ(transport().typing.size(), 2u);
    frame(0.1);  // 4.0 s idle
    ASSERT_EQ(transport().typing.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<TypingStopped>(transport().typing[2]));
}

// Drops one file per case and checks whether it was offered as an attachment or refused with a log
// line.
TEST_F(PanelActions, DroppedFilesTable) {
    ::mkdir((data_dir() + "/folder").c_str(), 0755);
    struct Case {
        std::string name;
        size_t size;
        int kind;  // 1 image, 2 gif, 3 file, 0 refused
        std::string log;
    };
    // An upper-case extension and .svg still count as images. The size limit is inclusive:
    // 16777216 bytes is accepted and one byte more is refused.
    const Case cases[] = {
        {"a.png", 10, 1, ""},           {"b.JPEG", 10, 1, ""},
        {"c.gif", 10, 2, ""},           {"notes.svg", 10, 1, ""},
        {"archive.tar.gz", 10, 3, ""},  {"empty.txt", 0, 0, "cannot read file: "},
        {"exact.bin", 16777216, 3, ""}, {"over.bin", 16777217, 0, "attachment too large: over.bin (16777217 bytes)"},
    };
    for (const Case& c : cases) {
        const size_t before = transport().sent.size();
        const std::string path = file_of_size(c.name, c.size);
        ASSERT_TRUE(user().drop_files(app().panel_id(), {path}));
        if (c.kind == 0) {
            EXPECT_EQ(transport().sent.size(), before) << c.name;
            // The log line for the empty file ends with its full path, which is only known once
            // the file is written, so the table holds just the prefix.
            const std::string want = c.log == "cannot read file: " ? c.log + path : c.log;
            EXPECT_THAT(log_texts(), Contains(want)) << c.name;
            continue;
        }
        ASSERT_EQ(transport().sent.size(), before + 1) << c.name;
        const ContentPart& part = transport().sent.back().parts.front();
        // The variant index is kind plus one: an image expects index 2, a gif 3 and a plain file
        // 4.
        EXPECT_EQ(static_cast<int>(part.index()), c.kind + 1) << c.name;
        ASSERT_FALSE(transport().uploads.empty());
        EXPECT_EQ(transport().uploads.back().filename, c.name);
        EXPECT_EQ(app().model().messages().back().transfer_state, kTransferUploading);
        EXPECT_THAT(log_texts(), Contains("attachment offered: " + c.name));
    }
    // over.bin is the last case, so the last notification is its size warning.
    EXPECT_EQ(notifications().back().message,
              "File too large: over.bin is 16,777,217 bytes; at most 16 MiB (16,777,216 bytes) can be sent");

    const size_t before = transport().sent.size();
    // A directory and a path that does not exist are both refused, and each one is logged
    // separately.
    ASSERT_TRUE(user().drop_files(app().panel_id(), {data_dir() + "/folder", data_dir() + "/missing"}));
    EXPECT_EQ(transport().sent.size(), before);
    EXPECT_THAT(log_texts(), Contains("cannot read file: " + data_dir() + "/missing"));
    EXPECT_THAT(log_texts(), Contains("cannot read file: " + data_dir() + "/folder"));
}

TEST_F(PanelActions, SavedStateRoundTripKeepsTheDraftWithItsConversation) {
    // The draft holds a quote, a backslash, a newline and a two-byte UTF-8 character, all of which
    // need escaping in the saved state.
    const std::string draft = "q\"b\\s\nl\xC3\xA9";
    app().set_draft(draft, static_cast<int32_t>(draft.size()));
    const std::optional<std::string> saved = host().calls().save_state(plugin(), 1);
    ASSERT_TRUE(saved.has_value());
    // The saved state names the draft's conversation, the same number the conversation list shows
    // for the demo peer.
    EXPECT_NE(saved->find("\"draft_conversation\":48879"), std::string::npos) << *saved;

    // Clearing the draft first shows that load_state restores it, rather than the old draft simply
    // staying.
    app().set_draft("", 0);
    ASSERT_TRUE(host().calls().load_state(plugin(), 1, *saved));
    EXPECT_EQ(app().draft(), draft);

    // A cursor beyond the text, or inside a character, is clamped before Paste inserts at it.
    const char* const cursors[] = {"99", "-4", "8", "4294967298"};
    // The draft "ab\xC3\xA9" is four bytes long. The cursors cover past the end, a negative value
    // and a value too large for 32 bits, and each must put the paste at either end, never inside
    // the two-byte character.
    for (const char* cursor : cursors) {
        ASSERT_TRUE(host().calls().load_state(
            plugin(), 1, std::string("{\"draft\":\"ab\xC3\xA9\",\"cursor_byte\":") + cursor + "}"));
        host().service<Desktop>().set_clipboard("Z");
        ASSERT_TRUE(user().click(find("Paste", WidgetKind::button)));
        EXPECT_TRUE(app().draft() == "ab\xC3\xA9Z" || app().draft() == "Zab\xC3\xA9") << cursor << " " << app().draft();
    }
    // Byte 3 lies between the two bytes of the last character, so the cursor is moved back to 2,
    // where that character starts.
    ASSERT_TRUE(host().calls().load_state(plugin(), 1, "{\"draft\":\"ab\xC3\xA9\",\"cursor_byte\":3}"));
    EXPECT_EQ(app().cursor_byte(), 2);
    // A number past what the panel counts in is held at its largest, never wrapped round.
    ASSERT_TRUE(host().calls().load_state(plugin(), 1, "{\"scroll_offset\":4294967301}"));
    // 4294967301 does not fit in int32, so the offset saturates instead of wrapping to a small
    // value.
    EXPECT_EQ(app().model().scroll_offset(), INT32_MAX);
    // A number that holds no digits reads 0: the top of the messages, the start of the draft.
    ASSERT_TRUE(
        host().calls().load_state(plugin(), 1, "{\"scroll_offset\":\"\",\"draft\":\"abc\",\"cursor_byte\":\"end\"}"));
    EXPECT_EQ(app().model().scroll_offset(), 0);
    EXPECT_EQ(app().draft(), "abc");
    // Both an empty string and "end" hold no digits, so each reads as 0.
    EXPECT_EQ(app().cursor_byte(), 0);
}

// The restored draft belongs to conversation 777, so it stays hidden while another conversation is
// shown. Selecting 777 brings back both the text and its cursor.
TEST_F(PanelActions, ARestoredDraftWaitsForItsOwnConversation) {
    app().model().ensure_conversation(777, 777, "other");
    ASSERT_TRUE(
        host().calls().load_state(plugin(), 1,
                                  "{\"room\":\"main\",\"scroll_offset\":0,\"draft\":\"for 777\",\"cursor_byte\":7,"
                                  "\"draft_conversation\":777}"));
    EXPECT_EQ(app().draft(), "");
    app().select_conversation(777);
    EXPECT_EQ(app().draft(), "for 777");
    EXPECT_EQ(app().cursor_byte(), 7);
}

}  // namespace
}  // namespace murmel_test
