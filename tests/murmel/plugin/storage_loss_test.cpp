// A data folder that cannot be made: murmel still opens its panel and chats,
// keeps no history and no trust, and says so where the user looks (a
// notification, the panel's status line) besides the log.
#include <gmock/gmock.h>

#include "devhost/services/widget_tree.h"
#include "devhost/user/finders.h"
#include "tests/murmel/chat_app_fixture.h"

namespace murmel_test {
namespace {

using kelvane::devhost::LogBook;
using kelvane::devhost::WidgetKind;
using kelvane::devhost::WidgetTree;
using testing::Contains;
using testing::HasSubstr;

class StorageLoss : public ChatAppTest {
protected:
    void begin() {
        prepare_transport = [](ScriptedTransport& t) {
            t.report_peers = false;
            t.sessions = {kDemo};
        };
        start();
    }
    std::string status_line() {
        for (const auto* w : host().service<WidgetTree>().table().records())
            if (w->kind == WidgetKind::label && w->text.rfind("Room: ", 0) == 0) return w->text;
        return {};
    }
};

TEST_F(StorageLoss, AFolderThatCannotBeMadeIsToldInANotificationAndTheStatusLine) {
    ScopedEnv nowhere("APPDATA", "/proc/nope");
    begin();
    EXPECT_FALSE(app().chat_store().is_open());
    EXPECT_FALSE(app().trust_store().is_open());
    // The log lines stay.
    EXPECT_THAT(log_texts(), Contains(HasSubstr("Failed to open store: /proc/nope/")));
    bool warned = false;
    for (const auto& line : host().service<LogBook>().lines())
        warned |= line.source == "murmel" && line.level == kelvane::devhost::LogLevel::warn &&
                  line.message == "Trust store unavailable \xE2\x80\x94 peer trust will not persist.";
    EXPECT_TRUE(warned);

    ASSERT_EQ(notifications().size(), 1u);
    EXPECT_EQ(notifications()[0].level, "error");
    EXPECT_EQ(notifications()[0].message,
              "Chat history and trust decisions are not kept: cannot write to /proc/nope/kelvane/plugins/murmel");

    ASSERT_TRUE(host().calls().run_command("murmel.toggle_panel"));
    EXPECT_THAT(status_line(), HasSubstr("TESTBOX"));
    EXPECT_THAT(status_line(), testing::EndsWith("\xE2\x80\xA2 History and trust not kept"));

    // It still chats.
    app().add_demo_peer();
    frame();
    const WidgetHandle composer = kelvane::devhost::find_by_text(host(), "Type a message", WidgetKind::text_area);
    ASSERT_TRUE(user().type_text(composer, "still here"));
    ASSERT_TRUE(user().click(kelvane::devhost::find_by_text(host(), "Send", WidgetKind::button)));
    ASSERT_EQ(transport().sent.size(), 1u);
    frame();
    EXPECT_NE(kelvane::devhost::find_by_text(host(), "still here", WidgetKind::text_block), 0u);
    // Said once: not again with every frame or write.
    EXPECT_EQ(notifications().size(), 1u);
}

TEST_F(StorageLoss, AUsableFolderIsNotMentioned) {
    begin();
    ASSERT_TRUE(host().calls().run_command("murmel.toggle_panel"));
    EXPECT_TRUE(notifications().empty());
    EXPECT_THAT(status_line(), testing::Not(HasSubstr("kept")));
}

}  // namespace
}  // namespace murmel_test
