#pragma once
// Runs a ChatApp inside the development host with a scripted transport: the
// plug-in's skeleton is added in-process around a ChatApp of the test's own
// (the plug-in's one object while the test runs), its data lives in a
// temporary APPDATA, and each init hands it a fresh ScriptedTransport.

#include <memory>
#include <string>
#include <vector>

#include "devhost/host_fixture.h"
#include "devhost/user/finders.h"
#include "murmel/plugin/chat_app.h"
#include "tests/murmel/support/scripted_transport.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace murmel_test {

using kelvane::test_support::ScopedEnv;

using kelvane::devhost::Plugin;
using kelvane::devhost::PluginOptions;

// The node id of the peer that ChatApp::add_demo_peer adds.
inline constexpr uint64_t kDemo = 48879;

// A peer's message with one text part as the transport delivers it, made at
// 1000 + id ms, naming `claimed_conversation` as its conversation.
ChatMessage peer_message(uint64_t id, uint64_t from, const std::string& name, const std::string& text,
                         uint64_t claimed_conversation = 0);

// Takes the vault's four operations out of a host table, as a host without a vault has none.
void remove_vault(KelvaneHostTable& table);

class ChatAppTest : public kelvane::devhost::testing::DevhostTest {
protected:
    ChatAppTest();
    ~ChatAppTest() override;

    // Makes a fresh ChatApp the plug-in's object, adds the plug-in to the
    // host and runs its init.
    Plugin& start(PluginOptions plugin_options = {});
    // Shuts the running app down and unloads it; the host (vault, configuration) stays.
    void stop();
    void frame(double dt = 0.1) { host().frames().run(dt); }

    ChatApp& app();
    ScriptedTransport& transport() { return *transport_; }
    Plugin& plugin() { return *plugin_; }
    // The app's own log lines, in order.
    std::vector<std::string> log_texts();
    std::vector<kelvane::devhost::Notification> notifications();
    std::string data_dir() const { return data_.path(); }

    // Called on every new transport before init uses it.
    std::function<void(ScriptedTransport&)> prepare_transport;
    // When set, makes the transport instead of a scripted one (transport() is then unusable).
    std::function<std::unique_ptr<LanTransport>()> make_transport;

private:
    kelvane::test_support::TempDir data_;
    kelvane::test_support::TempDir profile_;
    ScopedEnv appdata_;
    ScopedEnv running_state_;
    ScopedEnv shared_;
    ScopedEnv computer_;
    ScriptedTransport* transport_ = nullptr;
    Plugin* plugin_ = nullptr;
};

// A running app with its panel open and the demo peer in a session (the
// transport reports no peers of its own), one frame after the peer came.
class OpenChatTest : public ChatAppTest {
protected:
    void SetUp() override;

    WidgetHandle find(const std::string& text, kelvane::devhost::WidgetKind kind) {
        return kelvane::devhost::find_by_text(host(), text, kind);
    }
};

}  // namespace murmel_test
