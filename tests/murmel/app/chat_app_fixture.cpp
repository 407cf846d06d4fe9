/*
 * Lets a test load a ChatApp into the development host as an ordinary plugin. The descriptor takes
 * plain functions, so each one forwards to the app through the shared g_app pointer. start builds
 * the app with a transport factory that makes a ScriptedTransport, lets the test prepare it and
 * keeps a pointer to it, then registers the descriptor; stop unloads it again. For the fixture's
 * life the environment points APPDATA at a scratch directory and fixes the computer name.
 */
#include "tests/murmel/app/chat_app_fixture.h"

namespace murmel_test {

namespace {

// Every forwarding function dereferences this, so start sets it before add_plugin can call init,
// and the destructor clears it so a later fixture cannot reach a destroyed app.
ChatApp* g_app = nullptr;

int32_t test_init(KelvaneHost* host) {
    return g_app->init(host);
}
void test_shutdown(KelvaneHost* host) {
    g_app->shutdown(host);
}
void test_on_frame(KelvaneHost* host, double dt) {
    g_app->update(host, dt);
}
PluginInfo* test_get_info(PluginInfo* info) {
    return ChatApp::get_info(info);
}
const char* test_save_state(KelvaneHost* host, int32_t pane) {
    return g_app->save_state(host, pane);
}
void test_load_state(KelvaneHost* host, int32_t pane, const char* text) {
    g_app->load_state(host, pane, text);
}
int32_t test_create_panel(KelvaneHost* host) {
    return g_app->create_panel(host);
}

const PluginDescriptor kTestDescriptor = {test_init,       test_shutdown,   test_on_frame,    test_get_info,
                                          test_save_state, test_load_state, test_create_panel};

}  // namespace

// The computer name is fixed to TESTBOX so a default username is the same on every machine; the
// shared database variable is given nullptr.
ChatAppTest::ChatAppTest()
    : data_("murmel-app"),
      appdata_("APPDATA", data_.path().c_str()),
      shared_("KELVANE_CHAT_SHARED_DB", nullptr),
      computer_("COMPUTERNAME", "TESTBOX") {}

ChatAppTest::~ChatAppTest() {
    g_app = nullptr;
}

Plugin& ChatAppTest::start(PluginOptions plugin_options) {
    // The factory runs when the app asks for a transport, not here, so prepare_transport may be
    // set any time before then.
    app_ = std::make_unique<ChatApp>([this]() -> std::unique_ptr<LanTransport> {
        auto t = std::make_unique<ScriptedTransport>();
        if (prepare_transport) prepare_transport(*t);
        // The returned unique_ptr hands ownership away; transport_ is only a borrowed pointer for
        // the test to script the transport with.
        transport_ = t.get();
        return t;
    });
    g_app = app_.get();
    std::string error;
    plugin_ = host().add_plugin(&kTestDescriptor, plugin_options, &error);
    // Every later call goes through plugin_, so a failed load stops the whole run after recording
    // the host's error text.
    if (plugin_ == nullptr) {
        ADD_FAILURE() << error;
        std::abort();
    }
    return *plugin_;
}

void ChatAppTest::stop() {
    host().unload_plugin(*plugin_);
    plugin_ = nullptr;
}

// Only lines the host logged under the source "murmel" are kept, in the order they were logged.
std::vector<std::string> ChatAppTest::log_texts() {
    std::vector<std::string> texts;
    for (const auto& line : host().log().lines())
        if (line.source == "murmel") texts.push_back(line.message);
    return texts;
}

std::vector<kelvane::devhost::Notification> ChatAppTest::notifications() {
    return host().log().notifications();
}

}  // namespace murmel_test
