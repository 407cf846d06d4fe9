/*
 * Starts the chat app against a scripted transport that reports no peers and offers one session.
 * It then prints the panel's widget dump before and after a demo peer is added, so the two can be
 * compared by eye. Nothing here asserts on what the dump contains.
 */
#include <gmock/gmock.h>

#include "devhost/finders.h"
#include "devhost/tree_dump.h"
#include "devhost/widget_tree.h"
#include "tests/murmel/app/chat_app_fixture.h"

namespace murmel_test {
namespace {

using kelvane::devhost::WidgetKind;

class ChatPanel : public ChatAppTest {
protected:
    void SetUp() override {
        // Assigned before start() so that the scripted transport is shaped this way when the app
        // comes up; with report_peers off, add_demo_peer is the only way a peer appears.
        prepare_transport = [](ScriptedTransport& t) {
            t.report_peers = false;
            t.sessions = {48879};
        };
        start();
    }
    int32_t panel() const { return app_ptr()->panel_id(); }
    const ChatApp* app_ptr() const { return const_cast<ChatPanel*>(this)->app_view(); }
    ChatApp* app_view() { return &app(); }
    WidgetHandle only(WidgetKind kind) {
        std::vector<WidgetHandle> found = kelvane::devhost::find_by_kind(host(), kind);
        // Records a miss or a duplicate as a non-fatal failure, then falls back to handle 0 when
        // nothing was found.
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? 0 : found.front();
    }
    WidgetHandle text(const std::string& t) { return kelvane::devhost::find_by_text(host(), t); }
    std::string dump() { return kelvane::devhost::dump_panel(host(), panel()); }
};

TEST_F(ChatPanel, DumpForReview) {
    ASSERT_TRUE(host().run_command("murmel.toggle_panel"));
    std::printf("%s", dump().c_str());
    app().add_demo_peer();
    frame();
    std::printf("%s", dump().c_str());
}

}  // namespace
}  // namespace murmel_test
