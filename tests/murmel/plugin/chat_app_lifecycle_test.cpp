#include <gmock/gmock.h>

#include "murmel/app/chat_config.h"
#include "murmel/app/message_view.h"
#include "tests/murmel/chat_app_fixture.h"

namespace murmel_test {
namespace {

using kelvane::devhost::CommandRegistry;
using kelvane::devhost::ConfigStore;
using kelvane::devhost::EventBus;
using kelvane::devhost::LogBook;
using testing::ElementsAre;
using testing::HasSubstr;

// Empty subclass that gives these cases their own suite name over ChatAppTest's start, frame and
// stop helpers.
class ChatAppLifecycle : public ChatAppTest {};

TEST_F(ChatAppLifecycle, InitAndShutdownLogTheirStepsAndRegisterCommands) {
    start();
    const std::string fp = app().identity().short_fingerprint();
    ASSERT_EQ(fp.size(), 23u);
    const std::string node = std::to_string(app().model().config().node_id);
    const std::string folder = data_dir() + "/kelvane/plugins/murmel/";
    EXPECT_EQ(app().model().config().node_id, app().identity().node_id);
    // The log follows the init order: identity, chat store, blob store, trust store, then the
    // transport. The chat database and blob folder are named for the node id, so the expected
    // paths are built from the id the model reports.
    EXPECT_THAT(log_texts(),
                ElementsAre("ChatIdentity: generated new device identity", "Identity: " + fp,
                            "Store opened: " + folder + "murmel_" + node + ".db",
                            "Blob store opened: " + folder + "murmel_" + node + "_blobs",
                            "Trust store opened: " + folder + "peer_security.db", "starting transport node_id=" + node,
                            "transport started OK: finding peers on UDP port 43890, listening on TCP port 40000",
                            "murmel initialized"));
    // The transport gets identity, trust store, approved peers and blob store before start, in
    // this recorded order.
    EXPECT_EQ(transport().calls, (std::vector<std::string>{"set_identity", "set_trust_store", "set_approved_peers",
                                                           "set_blob_store", "start"}));
    // Compared by address: the transport holds the app's own blob store object.
    EXPECT_EQ(transport().blob_store, &app().blob_store());

    std::vector<std::string> ids;
    // Each command is flattened to id|description|chord. No command binds a chord, so every
    // expected entry ends with a bare "|".
    for (const auto& c : host().service<CommandRegistry>().all())
        ids.push_back(c.id + "|" + c.description + "|" + c.chord);
    EXPECT_THAT(ids, ElementsAre("murmel.toggle_panel|Toggle murmel panel|", "murmel.compose|Focus murmel composer|",
                                 "murmel.send_clipboard|Send clipboard text to murmel|",
                                 "murmel.clear_history|Clear murmel transcript|",
                                 "murmel.add_demo_peer|Add a demo peer to the murmel|",
                                 "murmel.attach_file|Attach a file to the current chat|",
                                 "murmel.trust_peer|Trust the peer of the current murmel chat|",
                                 "murmel.block_peer|Block the peer of the current murmel chat|"));
    EXPECT_EQ(host().service<EventBus>().subscribers("theme.changed").size(), 1u);

    // The log length is taken before stop so that only the lines shutdown adds are compared below.
    const size_t before = log_texts().size();
    ScriptedTransport& t = transport();
    stop();
    // The transport is stopped exactly once.
    EXPECT_EQ(t.stops, 1);
    EXPECT_FALSE(app().chat_store().is_open());
    EXPECT_FALSE(app().trust_store().is_open());
    EXPECT_FALSE(app().blob_store().is_open());
    // Only the section written is said: it holds the name in force from now on.
    const std::string section = R"({"room":"main","unknown_peer_policy":"prompt","username":"TESTBOX"})";
    const std::vector<std::string> logged = log_texts();
    // The slice from the saved length to the end holds exactly one line, the config write.
    EXPECT_THAT(std::vector<std::string>(logged.begin() + static_cast<std::ptrdiff_t>(before), logged.end()),
                ElementsAre("Configuration section written at quit: " + section));
    // The host's config store holds the same text that was logged.
    EXPECT_EQ(host().service<ConfigStore>().section("murmel"), std::optional<std::string>(section));
}

TEST_F(ChatAppLifecycle, RestartKeepsNodeIdHistoryDraftsAndUnreadCounts) {
    prepare_transport = [](ScriptedTransport& t) {
        // Index 0 is the local node with id 0; Ann (501) and Bob (502) are both connected and both
        // have sessions.
        t.peer_list = {make_peer(0, "me", kLinkSelf, ""), make_peer(501, "Ann", kLinkConnected, ""),
                       make_peer(502, "Bob", kLinkConnected, "")};
        t.sessions = {501, 502};
    };
    start();
    const uint64_t node = app().model().config().node_id;
    frame();  // the first peer list selects Ann's conversation
    ASSERT_EQ(app().model().selected_conversation_id(), 501u);

    ChatMessage m;
    m.id = 77;
    m.sender_node_id = 502;
    m.sender_name = "Bob";
    m.created_at_ms = 5000;
    m.parts.push_back(TextPart{"hello from bob"});
    transport().queue_message(m);
    // The same message is queued again under a new id, so two distinct messages from Bob arrive
    // and his unread count becomes 2.
    m.id = 78;
    transport().queue_message(m);
    frame();
    ASSERT_EQ(app().model().find_conversation(502)->unread_count, 2);
    // The draft belongs to the selected conversation, Ann's (501), with its cursor at byte 4.
    app().set_draft("half-typed", 4);
    stop();
    {
        // A cursor stored inside a character or past the end comes back on a boundary.
        ChatStore store;
        // The store is opened directly at the node-id path after stop, so Bob's saved draft is
        // overwritten before the next start reads it.
        ASSERT_TRUE(store.open(ChatStore::db_path(node)));
        ASSERT_TRUE(store.save_draft(502, "\xC3\xA9x", 1));
    }

    start();
    EXPECT_EQ(app().model().config().node_id, node);
    ASSERT_EQ(app().model().conversations().size(), 2u);
    // Bob's conversation has the newest message, so it is listed and selected first.
    EXPECT_EQ(app().model().selected_conversation_id(), 502u);
    // Being the selected conversation at start-up does not clear Bob's unread count, and moving
    // away keeps it too.
    EXPECT_EQ(app().model().find_conversation(502)->unread_count, 2);
    ASSERT_EQ(app().model().messages().size(), 2u);
    EXPECT_EQ(app().model().messages()[0].text, "hello from bob");
    EXPECT_EQ(app().model().find_conversation(502)->last_preview, "hello from bob");
    EXPECT_EQ(app().draft(), "\xC3\xA9x");
    EXPECT_EQ(app().cursor_byte(), 0);
    app().select_conversation(501);
    EXPECT_EQ(app().draft(), "half-typed");
    EXPECT_EQ(app().cursor_byte(), 4);
    EXPECT_EQ(app().model().find_conversation(502)->unread_count, 2);
}

TEST_F(ChatAppLifecycle, HostWithoutVaultOrWidgetsDegradesQuietly) {
    PluginOptions without;
    without.adjust_table = [](KelvaneHostTable& t) {
        remove_vault(t);
        t.create_widget_panel = nullptr;
        t.create_dialog = nullptr;
        t.is_panel_open = nullptr;
        t.destroy_panel = nullptr;
    };
    prepare_transport = [](ScriptedTransport& t) {
        // Cy is connected with a fingerprint, so Cy is the undecided peer referred to below.
        t.peer_list = {make_peer(0, "me", kLinkSelf, ""), make_peer(9, "Cy", kLinkConnected, std::string(95, 'f'))};
    };
    Plugin& p = start(without);
    EXPECT_EQ(app().identity().available, 0);
    // Without the vault no identity is generated, and init falls back to another node id.
    EXPECT_THAT(log_texts(), testing::Contains("Identity: unavailable (using fallback node_id)"));
    // The process's random id, and the chat database is named for it.
    const uint64_t node = app().model().config().node_id;
    EXPECT_EQ(node, random_node_id());
    EXPECT_NE(node, 0u);
    EXPECT_THAT(log_texts(), testing::Contains("Store opened: " + data_dir() + "/kelvane/plugins/murmel/murmel_" +
                                               std::to_string(node) + ".db"));
    // The host's create_panel call still returns 0, but the app records no panel (id -1) because
    // no widget panel can be built.
    EXPECT_EQ(host().calls().create_panel(p), std::optional<int32_t>(0));
    EXPECT_EQ(app().panel_id(), -1);
    frame();
    frame();
    // The undecided peer cannot be asked without dialogs; it stays connected.
    EXPECT_TRUE(app().trust_prompts().empty());
    EXPECT_TRUE(transport().disconnects.empty());
}

TEST_F(ChatAppLifecycle, FailuresAreLoggedAndInitStillSucceeds) {
    // A file where the data folder should be: no store can open.
    const std::string blocker = data_dir() + "/kelvane";
    ASSERT_EQ(std::string(kelvane::test_support::TempDir("x").path()).empty(), false);
    // A plain file named "kelvane" takes the place of the data folder, so no store path under it
    // can be created.
    FILE* f = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    prepare_transport = [](ScriptedTransport& t) { t.start_result = false; };
    start();
    // Init reports success even though the stores and the transport failed.
    EXPECT_EQ(plugin().init_result(), 0);
    const std::vector<std::string> lines = log_texts();
    EXPECT_THAT(lines, testing::Contains(HasSubstr("Failed to open store: ")));
    EXPECT_THAT(lines, testing::Contains("transport start FAILED: no TCP port to listen on"));
    EXPECT_THAT(lines, testing::Not(testing::Contains(HasSubstr("Blob store"))));
    bool warned = false;
    for (const auto& line : host().service<LogBook>().lines())
        if (line.source == "murmel" && line.level == kelvane::devhost::LogLevel::warn)
            warned = line.message == "Trust store unavailable \xE2\x80\x94 peer trust will not persist.";
    EXPECT_TRUE(warned);
    // One frame runs with no store open and the transport not started.
    frame();
}

}  // namespace
}  // namespace murmel_test
