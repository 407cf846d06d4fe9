/*
 * Tests how the chat app applies peer trust: badges and permissions on listed peers, trust-store
 * rows, conversation titles, the unknown-peer policy, the "Trust this peer?" dialog and the trust
 * and block commands. Each case's begin() writes a policy into the murmel config section, scripts
 * Ann (501) as connected with a fingerprint and a session and Bob (502) as still connecting, then
 * starts the app. Frames feed the scripted peer list to the app, and trust rows are read back
 * through row() under one identity kind. The last case makes the trust database refuse writes and
 * checks that no failed decision is reported or enforced.
 */
#include <gmock/gmock.h>
#include <sqlite3.h>

#include "murmel/app/chat_config.h"
#include "murmel/store/peer_trust_store.h"
#include "tests/murmel/chat_app_fixture.h"

namespace murmel_test {
namespace {

using kelvane::devhost::ConfigStore;
using kelvane::devhost::find_by_text;
using kelvane::devhost::LogBook;
using kelvane::devhost::PanelRegistry;
using kelvane::devhost::WidgetKind;

// Fingerprints built from repeated characters, so each peer's is distinct and can be searched for
// in dialog text.
const std::string kTrustFpAnn = std::string(32, 'a') + std::string(63, '1');
const std::string kTrustFpBob = std::string(32, 'b') + std::string(63, '2');
// The identity kind passed to the trust store for every lookup and write in this file.
constexpr int32_t kVerified = 1;

class ChatAppTrust : public ChatAppTest {
protected:
    void begin(const char* policy = "prompt") {
        // The policy must be in the config before start() so the app reads it at init. It defaults
        // to "prompt".
        host().service<ConfigStore>().write("murmel", std::string(R"({"unknown_peer_policy":")") + policy + "\"}", 1);
        prepare_transport = [](ScriptedTransport& t) {
            t.peer_list = {make_peer(0, "me", kLinkSelf, ""), make_peer(501, "Ann", kLinkConnected, kTrustFpAnn),
                           make_peer(502, "Bob", kLinkConnecting, "")};
            t.sessions = {501};
        };
        start();
    }

    PeerTrustRecord row(const std::string& fp) { return app().trust_store().get(kVerified, fp); }

    std::vector<const kelvane::devhost::Dialog*> shown_dialogs() {
        // The registry can still list a dialog that is no longer on screen (after a click, until
        // the next frame), so only on-screen dialogs are counted.
        std::vector<const kelvane::devhost::Dialog*> shown;
        for (const auto* d : host().service<PanelRegistry>().dialogs())
            if (d->on_screen()) shown.push_back(d);
        return shown;
    }
};

TEST_F(ChatAppTrust, PeerListBadgesRowsAndConversations) {
    begin();
    frame();
    // A verified peer nobody decided about has no row, and reads as undecided
    // with chat and attachment permissions.
    EXPECT_FALSE(app().trust_store().exists(kVerified, kTrustFpAnn));
    // Bob, who has no fingerprint, gets no row under an empty key either.
    EXPECT_FALSE(app().trust_store().exists(kVerified, ""));
    EXPECT_EQ(app().model().peers()[1].trust_badge, 0);
    EXPECT_EQ(app().model().peers()[1].permissions, 3);
    EXPECT_EQ(app().model().conversations().size(), 2u);
    EXPECT_EQ(app().model().selected_conversation_id(), 501u);
    frame();
    EXPECT_FALSE(app().trust_store().exists(kVerified, kTrustFpAnn));

    // An undecided row an earlier murmel wrote reads the same, and is kept
    // up to date.
    PeerTrustRecord ann;
    ann.identity_kind = kVerified;
    ann.identity_key = kTrustFpAnn;
    ann.display_name = "Ann";
    ann.public_key = app().model().peers()[1].public_key_hex;
    ann.permissions = 3;
    ann.created_ms = 1;
    ann.last_seen_ms = 1;
    ASSERT_TRUE(app().trust_store().upsert(ann));
    frame();
    EXPECT_EQ(app().model().peers()[1].trust_badge, 0);
    EXPECT_EQ(app().model().peers()[1].permissions, 3);

    // Nothing changed: neither the row nor the conversation is written again.
    Conversation renamed = *app().model().find_conversation(501);
    renamed.title = "edited elsewhere";
    ASSERT_TRUE(app().chat_store().upsert_conversation(renamed));
    frame();
    frame();
    EXPECT_EQ(row(kTrustFpAnn).last_seen_ms, 1);
    EXPECT_EQ(app().chat_store().load_conversations()[0].title, "edited elsewhere");

    // A new name is written at once, to the row and the conversation.
    transport().peer_list[1].display_name = "Ann B";
    frame();
    EXPECT_EQ(row(kTrustFpAnn).display_name, "Ann B");
    EXPECT_GT(row(kTrustFpAnn).last_seen_ms, 1);
    EXPECT_EQ(app().model().find_conversation(501)->title, "Ann B");

    // Approved keys are badged trusted whatever the row says.
    app().approved_peers().insert(PeerIdentityKey{1, kTrustFpAnn});
    frame();
    EXPECT_EQ(app().model().peers()[1].trust_badge, 1);
}

TEST_F(ChatAppTrust, AnUnknownPolicyIsToldOnceAndPromptsAsTheDefault) {
    // "sometimes" is not a known policy. Two frames run, and the warning below must still appear
    // only once.
    begin("sometimes");
    frame();
    frame();
    std::vector<std::string> warnings;
    for (const kelvane::devhost::LogLine& l : host().service<LogBook>().lines()) {
        if (l.source == "murmel" && l.level == kelvane::devhost::LogLevel::warn) warnings.push_back(l.message);
    }
    EXPECT_EQ(warnings,
              std::vector<std::string>{R"(Configuration key "unknown_peer_policy": "sometimes" is not one of )"
                                       R"("prompt", "auto_disconnect"; using "prompt")"});
    // The fallback is in force: the undecided peer is asked about.
    EXPECT_EQ(shown_dialogs().size(), 1u);
}

TEST_F(ChatAppTrust, OnlyAVerifiedSessionNamesAConversation) {
    begin();
    frame();
    ASSERT_EQ(app().model().find_conversation(501)->title, "Ann");
    // Trusted, her conversation is kept in the store.
    ASSERT_TRUE(app().trust_store().set_trust_state(kVerified, kTrustFpAnn, TrustState::trusted));
    frame();
    // Ann's session ends and someone announces her node id as "your-bank".
    transport().peer_list[1] = make_peer(501, "your-bank", kLinkDiscovered, "");
    frame();
    frame();
    // Neither the model nor the stored conversation takes the unverified name.
    EXPECT_EQ(app().model().find_conversation(501)->title, "Ann");
    EXPECT_EQ(app().chat_store().load_conversations()[0].title, "Ann");
    // Nothing asks about a peer without a verified session (Bob is still connecting).
    ASSERT_EQ(shown_dialogs().size(), 1u);
    // The one on-screen dialog is the one opened for Ann while she had a verified session.
    EXPECT_NE(find_by_text(host(), kTrustFpAnn, WidgetKind::text_block), 0u);
    // A verified session under a new name renames it.
    transport().peer_list[1] = make_peer(501, "Ann B", kLinkConnected, kTrustFpAnn);
    frame();
    EXPECT_EQ(app().model().find_conversation(501)->title, "Ann B");
}

TEST_F(ChatAppTrust, BlockedPeersAreDisconnectedOnEveryList) {
    begin();
    frame();
    ASSERT_TRUE(app().trust_store().set_trust_state(kVerified, kTrustFpAnn, TrustState::blocked));
    frame();
    // The first frame after the block disconnects Ann, and the badge shows state 2.
    EXPECT_EQ(transport().disconnects, std::vector<uint64_t>{501});
    EXPECT_EQ(app().model().peers()[1].trust_badge, 2);
    EXPECT_THAT(log_texts(), testing::Contains("Trust enforcement: disconnecting Ann (state=2)"));
    transport().peer_list[1].link_state = kLinkConnected;  // it dials back in
    frame();
    // A reconnect of a blocked peer is disconnected again on the next list.
    EXPECT_EQ(transport().disconnects.size(), 2u);
}

TEST_F(ChatAppTrust, PolicyDecidesAboutUndecidedPeers) {
    begin("auto_disconnect");
    frame();
    // Under auto_disconnect the undecided, verified Ann is dropped on the first frame and no
    // dialog is opened.
    EXPECT_EQ(transport().disconnects, std::vector<uint64_t>{501});
    EXPECT_TRUE(shown_dialogs().empty());
    EXPECT_THAT(log_texts(), testing::Contains("Auto-disconnecting unknown peer (policy=auto_disconnect): Ann"));
}

TEST_F(ChatAppTrust, TheDialogAsksOnceAndTrustWritesTheRow) {
    begin();
    frame();
    ASSERT_EQ(shown_dialogs().size(), 1u);
    EXPECT_EQ(shown_dialogs()[0]->title, "Trust this peer?");
    EXPECT_NE(find_by_text(host(), kTrustFpAnn, WidgetKind::text_block), 0u);
    frame();
    frame();
    // Further frames do not add dialogs, not even off-screen ones, while the connection lasts.
    EXPECT_EQ(host().service<PanelRegistry>().dialogs().size(), 1u);  // asked once per connection
    EXPECT_TRUE(transport().disconnects.empty());                     // "prompt" keeps the peer connected meanwhile

    // Clicking writes the row at once, without waiting for a frame: state trusted, manual
    // verification, a verification time and the default permissions.
    ASSERT_TRUE(user().click(find_by_text(host(), "Trust", WidgetKind::button)));
    PeerTrustRecord ann = row(kTrustFpAnn);
    EXPECT_EQ(ann.trust_state, 1);
    EXPECT_EQ(ann.verification, "manual");
    EXPECT_GT(ann.verified_ms, 0);
    EXPECT_EQ(ann.permissions, 3);
    EXPECT_TRUE(shown_dialogs().empty());
    ASSERT_FALSE(notifications().empty());
    EXPECT_EQ(notifications().back().message, "Trusted Ann");
    // Only after a frame are the pending prompt and the dialog itself removed.
    frame();
    EXPECT_TRUE(app().trust_prompts().empty());
    EXPECT_EQ(app().model().peers()[1].trust_badge, 1);
    EXPECT_TRUE(host().service<PanelRegistry>().dialogs().empty());
}

TEST_F(ChatAppTrust, ClosingLeavesThePeerUndecidedUntilItReconnects) {
    begin();
    frame();
    ASSERT_EQ(shown_dialogs().size(), 1u);
    ASSERT_TRUE(user().close_dialog(shown_dialogs()[0]->id));
    frame();
    frame();
    EXPECT_TRUE(shown_dialogs().empty());
    // Closing writes no decision, so the row stays undecided (0) and no disconnect happens.
    EXPECT_EQ(row(kTrustFpAnn).trust_state, 0);

    // Dropping to discovered and back to connected counts as a new connection, so Ann is asked
    // again.
    transport().peer_list[1].link_state = kLinkDiscovered;
    frame();
    transport().peer_list[1].link_state = kLinkConnected;
    frame();
    ASSERT_EQ(shown_dialogs().size(), 1u);
    ASSERT_TRUE(user().click(find_by_text(host(), "Block", WidgetKind::button)));
    EXPECT_EQ(row(kTrustFpAnn).trust_state, 2);
    frame();
    // The block is enforced on the next frame.
    EXPECT_EQ(transport().disconnects, std::vector<uint64_t>{501});
}

TEST_F(ChatAppTrust, CommandsDecideForTheSelectedConversation) {
    begin();
    // Before any frame no conversation is selected, so the command only tells the user what to do.
    ASSERT_TRUE(host().calls().run_command("murmel.trust_peer"));
    EXPECT_EQ(notifications().back().message, "Select a conversation to trust its peer");
    frame();
    ASSERT_EQ(app().model().selected_conversation_id(), 501u);
    // Blocking through the command also answers the dialog that is open for Ann.
    ASSERT_TRUE(host().calls().run_command("murmel.block_peer"));
    EXPECT_EQ(row(kTrustFpAnn).trust_state, 2);
    EXPECT_EQ(notifications().back().message, "Blocked Ann");
    EXPECT_TRUE(shown_dialogs().empty());  // the open question is answered
    // A later trust command overrides the block in the same row.
    ASSERT_TRUE(host().calls().run_command("murmel.trust_peer"));
    EXPECT_EQ(row(kTrustFpAnn).trust_state, 1);
    EXPECT_EQ(row(kTrustFpAnn).verification, "manual");
    EXPECT_EQ(notifications().back().message, "Trusted Ann");

    app().select_conversation(502);  // Bob has no verified session
    ASSERT_TRUE(host().calls().run_command("murmel.trust_peer"));
    // Bob is still connecting, so the command is refused with a warning and no row is written.
    EXPECT_EQ(notifications().back().message, "Cannot trust Bob: the peer is not connected and verified");
    EXPECT_EQ(notifications().back().level, "warn");
}

// Another connection to the trust database makes every write of a trust
// state fail, as a full disk or a locked file would.
void refuse_trust_writes() {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(trust_db_path().c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // One trigger aborts any change to trust_state and the other aborts any new row, so no
    // decision can be stored. Updates to other columns still go through.
    const int rc = sqlite3_exec(db,
                                "CREATE TRIGGER refuse_decisions BEFORE UPDATE OF trust_state ON peer_trust "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END; "
                                "CREATE TRIGGER refuse_new_rows BEFORE INSERT ON peer_trust "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                                nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error != nullptr ? error : "");
    // sqlite3_free accepts a null pointer, so this runs whether or not exec set an error.
    sqlite3_free(error);
    sqlite3_close(db);
}

TEST_F(ChatAppTrust, ADecisionTheStoreDidNotKeepIsNotReportedAsMade) {
    begin();
    frame();
    ASSERT_EQ(shown_dialogs().size(), 1u);
    ASSERT_EQ(row(kTrustFpAnn).trust_state, 0);
    // The triggers are added after the undecided row exists, so the click's write is refused as an
    // update.
    refuse_trust_writes();

    ASSERT_TRUE(user().click(find_by_text(host(), "Trust", WidgetKind::button)));
    EXPECT_EQ(row(kTrustFpAnn).trust_state, 0);
    ASSERT_FALSE(notifications().empty());
    EXPECT_EQ(notifications().back().message, "Cannot decide about Ann: the decision could not be saved");
    EXPECT_EQ(notifications().back().level, "error");
    EXPECT_THAT(log_texts(), testing::Contains("Trust decision: Ann trusted could not be saved"));
    // Only the failure line is logged; the success line never appears.
    EXPECT_THAT(log_texts(), testing::Not(testing::Contains("Trust decision: Ann trusted")));

    frame();
    ASSERT_EQ(app().model().selected_conversation_id(), 501u);
    ASSERT_TRUE(host().calls().run_command("murmel.block_peer"));
    // The block command is refused the same way, and its error names the block.
    EXPECT_EQ(row(kTrustFpAnn).trust_state, 0);
    EXPECT_EQ(notifications().back().message, "Cannot block Ann: the decision could not be saved");
    EXPECT_EQ(notifications().back().level, "error");
    frame();
    // The next frame does not disconnect Ann, because no block was stored.
    EXPECT_TRUE(transport().disconnects.empty());  // not blocked after all
}

}  // namespace
}  // namespace murmel_test
