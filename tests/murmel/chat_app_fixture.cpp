/*
 * Implements the ChatAppTest fixture. The constructor points APPDATA and XDG_RUNTIME_DIR at one
 * temp folder, sets the computer name to TESTBOX and gives KELVANE_CHAT_SHARED_DB no value. start
 * adopts a fresh ChatApp as the plug-in's object before the host adds the ScriptedMurmel entry, so
 * the host's init runs against the test's app. That app's transport factory hands back a
 * ScriptedTransport unless make_transport is set.
 */
#include "tests/murmel/chat_app_fixture.h"

#include "murmel/plugin/chat_commands.h"
#include "murmel/plugin/murmel_plugin.h"

namespace murmel_test {
namespace {

using kelvane::PluginEntry;
using kelvane::PluginObject;
using kelvane::devhost::LogBook;

// The plug-in's binding without its GL loading and its real transport: the
// test makes the ChatApp before the host loads the plug-in.
struct ScriptedMurmel : MurmelPlugin {
    static std::unique_ptr<ChatApp> make_resident() { return nullptr; }
    // Runs the adopted app's init, registers the chat commands whatever it returned, and then
    // passes its result on.
    static int32_t init(HostApi host) {
        const int32_t result = PluginObject<ChatApp>::get()->init(host);
        register_chat_commands(host);
        return result;
    }
};

}  // namespace

// data_ serves as both APPDATA and XDG_RUNTIME_DIR, so databases and running state share one temp
// folder.
ChatAppTest::ChatAppTest()
    : data_("murmel-app"),
      profile_("murmel-profile"),
      appdata_("APPDATA", data_.path().c_str()),
      running_state_("XDG_RUNTIME_DIR", data_.path().c_str()),
      shared_("KELVANE_CHAT_SHARED_DB", nullptr),
      computer_("COMPUTERNAME", "TESTBOX") {
    // A person's host keeps its vault: a vault kept only in memory is a case of its own.
    options.profile_dir = profile_.path();
}

// Drops the plug-in object so that the next test's start adopts a new app.
ChatAppTest::~ChatAppTest() {
    PluginObject<ChatApp>::discard();
}

ChatApp& ChatAppTest::app() {
    return *PluginObject<ChatApp>::get();
}

Plugin& ChatAppTest::start(PluginOptions plugin_options) {
    // The factory runs whenever the app makes a transport. transport_ keeps a raw pointer to the
    // scripted one, and the app owns it.
    PluginObject<ChatApp>::adopt(std::make_unique<ChatApp>([this]() -> std::unique_ptr<LanTransport> {
        if (make_transport) {
            // With a custom transport, transport_ is cleared so it points at nothing the app owns.
            transport_ = nullptr;
            return make_transport();
        }
        auto t = std::make_unique<ScriptedTransport>();
        if (prepare_transport) prepare_transport(*t);
        transport_ = t.get();
        return t;
    }));
    std::string error;
    plugin_ = host().roster().add(&PluginEntry<ScriptedMurmel>::descriptor(), plugin_options, &error);
    // Later steps use the returned reference, so a failed add ends the run at once after reporting
    // the host's error.
    if (plugin_ == nullptr) {
        ADD_FAILURE() << error;
        std::abort();
    }
    return *plugin_;
}

void ChatAppTest::stop() {
    // Needs an earlier start, because plugin_ is dereferenced here.
    host().roster().unload(*plugin_);
    plugin_ = nullptr;
}

std::vector<std::string> ChatAppTest::log_texts() {
    std::vector<std::string> texts;
    for (const auto& line : host().service<LogBook>().lines())
        if (line.source == "murmel") texts.push_back(line.message);
    return texts;
}

std::vector<kelvane::devhost::Notification> ChatAppTest::notifications() {
    return host().service<LogBook>().notifications();
}

ChatMessage peer_message(uint64_t id, uint64_t from, const std::string& name, const std::string& text,
                         uint64_t claimed_conversation) {
    ChatMessage m;
    m.id = id;
    m.conversation_id = claimed_conversation;
    m.sender_node_id = from;
    m.sender_name = name;
    // Example: id 7 gives created_at_ms 1007, so time order follows id order.
    m.created_at_ms = 1000 + static_cast<int64_t>(id);
    m.parts.push_back(TextPart{text});
    return m;
}

void remove_vault(KelvaneHostTable& table) {
    table.vault_get = nullptr;
    table.vault_set = nullptr;
    table.vault_has = nullptr;
    table.vault_free = nullptr;
}

void OpenChatTest::SetUp() {
    // The transport reports no peers and has a session only with the demo peer, so that peer is
    // the sole one the app sees.
    prepare_transport = [](ScriptedTransport& t) {
        t.report_peers = false;
        t.sessions = {kDemo};
    };
    start();
    // The panel is opened before the demo peer is added, and a frame then lets the app take in the
    // new peer.
    ASSERT_TRUE(host().calls().run_command("murmel.toggle_panel"));
    app().add_demo_peer();
    frame();
}

}  // namespace murmel_test
