// The commands that need no panel, run through the host as the user would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dusklet/dusklet_control.h"
#include "tests/rivulo/plugin/plugin_fixture.h"

namespace rivulo_plugin_test {
namespace {

using namespace kelvane::devhost;
using kelvane::plugin::rivulo::ProviderKind;
using kelvane::plugin::rivulo::QueueItem;

class CommandsTest : public RivuloPluginTest {};

// The registry holds commands of every plug-in; keeping only ids that begin with "rivulo." (rfind
// at position 0) preserves registry order, so the comparison checks both that exactly these 25
// exist and that they come in this order.
TEST_F(CommandsTest, AllTwentyFiveCommandsAreRegisteredInTableOrderWithoutChords) {
    start();
    std::vector<std::string> ids;
    for (const auto& c : host().service<CommandRegistry>().all()) {
        if (c.id.rfind("rivulo.", 0) == 0) ids.push_back(c.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"rivulo.status",
                                             "rivulo.open_panel",
                                             "rivulo.open_url_clipboard",
                                             "rivulo.pause_resume",
                                             "rivulo.stop",
                                             "rivulo.reload",
                                             "rivulo.quality_cycle",
                                             "rivulo.search_open",
                                             "rivulo.search_close",
                                             "rivulo.search_provider_cycle",
                                             "rivulo.search_live_only_toggle",
                                             "rivulo.set_youtube_api_key",
                                             "rivulo.set_twitch_client_id",
                                             "rivulo.set_twitch_app_access_token",
                                             "rivulo.fetch_twitch_app_token",
                                             "rivulo.set_soundcloud_client_id",
                                             "rivulo.clear_youtube_api_key",
                                             "rivulo.clear_twitch_client_id",
                                             "rivulo.clear_twitch_app_access_token",
                                             "rivulo.clear_soundcloud_client_id",
                                             "rivulo.credentials_status",
                                             "rivulo.queue_status",
                                             "rivulo.spotify_login",
                                             "rivulo.spotify_login_status",
                                             "rivulo.spotify_logout"}));
}

TEST_F(CommandsTest, StatusReportsTheDiscoveryAndEachCredential) {
    // The Twitch client id is stored before start, so the status line reports that one credential
    // as configured and the rest as not set.
    ASSERT_EQ(host().service<Vault>().set("plugin/rivulo", "twitch_client_id", "cid").code, 1);
    start();
    ASSERT_TRUE(run("rivulo.status"));
    const auto log = rivulo_log();
    // Status logs the yt-dlp line and then the credentials line, so the yt-dlp line is second from
    // last; only its prefix is compared, up to "probe: ", and the probe detail after it is not
    // checked.
    EXPECT_EQ(
        log[log.size() - 2].rfind(
            "INFO yt-dlp status: found at " + fake_ytdlp_path() + " (version 2025.01.15, source: PATH, probe: ", 0),
        0u);
    EXPECT_EQ(log.back(), "INFO Credentials: YouTube=not set, Twitch(id=configured,token=not set), SoundCloud=not set");

    // Failing the vault's presence query makes every credential report "vault error" on the next
    // status, with no message text in this line.
    host().service<Vault>().force(VaultOp::has, VaultForce::error);
    ASSERT_TRUE(run("rivulo.status"));
    EXPECT_EQ(
        rivulo_log().back(),
        "INFO Credentials: YouTube=vault error, Twitch(id=vault error,token=vault error), SoundCloud=vault error");
}

TEST_F(CommandsTest, StatusWithoutYtDlpWarnsWithTheLocatorsReason) {
    without_ytdlp();
    start();
    ASSERT_TRUE(run("rivulo.status"));
    const auto log = rivulo_log();
    // Only the prefix is compared; the list of places checked that follows is left out of the
    // comparison.
    EXPECT_EQ(log[log.size() - 2].rfind("WARN yt-dlp status: not available. yt-dlp not found. Checked: ", 0), 0u);
}

// A presence query answering 2 is an error too, with no text of its own.
int32_t has_answers_two(KelvaneHost*, const char*, const char*) {
    // Host, scope and key are ignored, so every presence query the plug-in makes gets the same
    // answer.
    return 2;
}

TEST_F(CommandsTest, CredentialsStatusShowsPresenceReadinessAndVaultErrors) {
    ASSERT_EQ(host().service<Vault>().set("plugin/rivulo", "twitch_client_id", "cid").code, 1);
    start();
    ASSERT_TRUE(run("rivulo.credentials_status"));
    auto log = rivulo_log();
    ASSERT_GE(log.size(), 3u);
    // credentials_status ends with one line per provider: YouTube, Twitch, SoundCloud. Twitch
    // counts as ready only with both the client id and the app token, so with just the id it is
    // "not ready".
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{"INFO YouTube: not set",
                                        "INFO Twitch: client_id=configured, app_token=not set (provider: not ready)",
                                        "INFO SoundCloud: not set"}));

    ASSERT_EQ(host().service<Vault>().set("plugin/rivulo", "twitch_app_access_token", "tok").code, 1);
    ASSERT_TRUE(run("rivulo.credentials_status"));
    log = rivulo_log();
    // Once the token is stored, Twitch turns ready; its line is now second from last because the
    // SoundCloud line still follows it.
    EXPECT_EQ(log[log.size() - 2], "INFO Twitch: client_id=configured, app_token=configured (provider: ready)");

    host().service<Vault>().force(VaultOp::has, VaultForce::error);
    ASSERT_TRUE(run("rivulo.credentials_status"));
    // Unlike status, credentials_status appends the vault's own failure text to "vault error".
    EXPECT_EQ(rivulo_log().back(), "INFO SoundCloud: vault error: vault failure injected by the test");
}

TEST_F(CommandsTest, APresenceOtherThanOneZeroOrMinusOneIsAVaultErrorWithoutText) {
    start([](KelvaneHostTable& t) { t.vault_has = &has_answers_two; });
    ASSERT_TRUE(run("rivulo.credentials_status"));
    // With no failure text from the vault, the line ends right after "vault error: ".
    EXPECT_EQ(rivulo_log().back(), "INFO SoundCloud: vault error: ");
    ASSERT_TRUE(run("rivulo.status"));
    EXPECT_EQ(
        rivulo_log().back(),
        "INFO Credentials: YouTube=vault error, Twitch(id=vault error,token=vault error), SoundCloud=vault error");
}

// One row of the parameterised clipboard test; a missing clipboard means the host has no text at
// all, which differs from an empty string.
struct ClipboardCase {
    const char* name;
    std::optional<std::string> clipboard;
    std::optional<std::string> stored;  // none: nothing stored, the warning instead
};

// Lets googletest print a row by its name in failure messages instead of dumping the struct's
// bytes.
void PrintTo(const ClipboardCase& c, std::ostream* out) {
    *out << c.name;
}

class ClipboardTest : public RivuloPluginTest, public ::testing::WithParamInterface<ClipboardCase> {};

TEST_P(ClipboardTest, SetFromClipboardStoresTheCleanedValueOrWarns) {
    const ClipboardCase& c = GetParam();
    start();
    host().service<Desktop>().set_clipboard(c.clipboard);
    ASSERT_TRUE(run("rivulo.set_soundcloud_client_id"));
    EXPECT_EQ(host().service<Vault>().peek("plugin/rivulo", "soundcloud_client_id"), c.stored);
    // A stored value is put to use at once: the SoundCloud search provider exists right after the
    // command, with no restart.
    if (c.stored) {
        // Put to use at once: the next search has it.
        EXPECT_EQ(rivulo_log().back(),
                  "INFO Credential stored: soundcloud_client_id; SoundCloud search uses the stored client id now");
        EXPECT_NE(object()->search_service->find_provider(ProviderKind::soundcloud), nullptr);
    } else {
        EXPECT_EQ(rivulo_log().back(), "WARN set_soundcloud_client_id: clipboard is empty or whitespace-only");
    }
    // The stored value must never appear in the log; values of two characters or fewer, such as
    // "'", are skipped because they could match unrelated log text.
    if (c.stored && c.stored->size() > 2) {
        for (const std::string& line : rivulo_log()) EXPECT_EQ(line.find(*c.stored), std::string::npos) << line;
    }
}

// The rows show the cleaning order: outer whitespace is trimmed first, then one matching pair of
// quotes is removed, and nothing is trimmed after that. So " \t'sc-id-1'\r\n" becomes "'sc-id-1'"
// and then "sc-id-1". "\"  sc id 4  \"" keeps its inner blanks. Mismatched quotes or a lone quote
// are stored as they are. " '' " becomes "", so it warns and stores nothing. The final lambda
// names each instance after its row.
INSTANTIATE_TEST_SUITE_P(Values, ClipboardTest,
                         ::testing::Values(ClipboardCase{"SingleQuotesBlanksAndLineBreak", " \t'sc-id-1'\r\n",
                                                         "sc-id-1"},
                                           ClipboardCase{"DoubleQuotes", "\"sc-id-2\"", "sc-id-2"},
                                           ClipboardCase{"MismatchedQuotesStay", "'sc-id-3\"", "'sc-id-3\""},
                                           ClipboardCase{"InnerBlanksStay", "\"  sc id 4  \"", "  sc id 4  "},
                                           ClipboardCase{"OneQuoteAlone", "'", "'"},
                                           ClipboardCase{"EmptyPairOfQuotes", "\"\"", std::nullopt},
                                           ClipboardCase{"EmptySingleQuotes", " '' ", std::nullopt},
                                           ClipboardCase{"OnlyBlanks", " \t\r\n ", std::nullopt},
                                           ClipboardCase{"NoClipboardText", std::nullopt, std::nullopt}),
                         [](const ::testing::TestParamInfo<ClipboardCase>& row) { return row.param.name; });

// Clearing a key that is set deletes it and logs which search path YouTube falls back to.
TEST_F(CommandsTest, ClearDeletesAndAFailedStoreOrDeleteNamesTheVaultsReason) {
    start();
    host().service<Desktop>().set_clipboard("AIza-5");
    ASSERT_TRUE(run("rivulo.set_youtube_api_key"));
    ASSERT_TRUE(run("rivulo.clear_youtube_api_key"));
    EXPECT_EQ(host().service<Vault>().peek("plugin/rivulo", "youtube_api_key"), std::nullopt);
    EXPECT_EQ(rivulo_log().back(), "INFO Credential cleared: youtube_api_key; YouTube search uses yt-dlp now");
    // Cleared again, there is nothing to delete: that is no error.
    ASSERT_TRUE(run("rivulo.clear_youtube_api_key"));
    EXPECT_EQ(rivulo_log().back(), "INFO Credential youtube_api_key was not set; nothing to clear");

    // Both store and delete are forced to fail. The clipboard still holds "AIza-5", so
    // set_twitch_app_access_token reaches the store and logs the vault's reason, and the clear
    // logs the same reason for its delete.
    host().service<Vault>().force(VaultOp::set, VaultForce::error);
    host().service<Vault>().force(VaultOp::remove, VaultForce::error);
    ASSERT_TRUE(run("rivulo.set_twitch_app_access_token"));
    EXPECT_EQ(rivulo_log().back(), "ERROR Failed to store twitch_app_access_token: vault failure injected by the test");
    ASSERT_TRUE(run("rivulo.clear_twitch_client_id"));
    EXPECT_EQ(rivulo_log().back(), "ERROR Failed to clear twitch_client_id: vault failure injected by the test");
    // Even on the error paths, the secret read from the clipboard never reaches the log.
    EXPECT_EQ(count_lines_with("AIza-5"), 0);
}

// Twelve items are queued but only ten are listed, numbered from 1; with no current item, no "Now
// playing" line is written.
TEST_F(CommandsTest, QueueStatusListsTheCurrentItemAndTenUpcoming) {
    start();
    for (int i = 1; i <= 12; ++i) {
        QueueItem item;
        item.title = "Track " + std::to_string(i);
        object()->play_queue.append(item);
    }
    ASSERT_TRUE(run("rivulo.queue_status"));
    auto log = rivulo_log();
    std::vector<std::string> expected = {"INFO Queue: 12 upcoming"};
    for (int i = 1; i <= 10; ++i) expected.push_back("INFO   " + std::to_string(i) + ". Track " + std::to_string(i));
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(expected.size()), log.end()), expected);
    EXPECT_EQ(count_lines_with("Now playing"), 0);

    ASSERT_TRUE(object()->play_queue.advance());
    ASSERT_TRUE(run("rivulo.queue_status"));
    log = rivulo_log();
    // No panel, so nothing plays: the current item waits for one.
    EXPECT_EQ(log[log.size() - 12],
              "INFO No media playing: no rivulo panel is open (rivulo.open_panel opens one, and its Play/Pause plays "
              "Track 1)");
    EXPECT_EQ(log[log.size() - 11], "INFO Queue: 11 upcoming");
}

// A second login while the first flow is pending only warns: no second browser URL is opened and
// the bridge sees a single sp_auth_start_oauth call.
TEST_F(CommandsTest, SpotifyLoginTwiceStartsOneBrowserLogin) {
    dusklet_control_set_oauth_any_port(1);
    start();
    ASSERT_TRUE(run("rivulo.spotify_login"));
    ASSERT_EQ(host().service<Desktop>().opened_urls().size(), 1u);
    EXPECT_EQ(rivulo_log().back(), "INFO Opened browser for Spotify login \u2014 complete auth there");
    ASSERT_TRUE(run("rivulo.spotify_login"));
    EXPECT_EQ(host().service<Desktop>().opened_urls().size(), 1u);
    EXPECT_EQ(rivulo_log().back(), "WARN Spotify OAuth flow already in progress \u2014 check your browser");
    EXPECT_EQ(dusklet_control_call_count("sp_auth_start_oauth"), 1);
    // Because the browser flow never completes here, the bridge is still disconnected.
    ASSERT_TRUE(run("rivulo.spotify_login_status"));
    EXPECT_EQ(rivulo_log().back(), "INFO Spotify: disconnected");
}

TEST_F(CommandsTest, LoginStatusWithoutABackendAndLogout) {
    // With search disabled in the config, no Spotify backend is created, as the assert below
    // confirms.
    set_config(R"({"enable_search":false})");
    ASSERT_EQ(host().service<Vault>().set("plugin/spotify", "credentials", "saved-login").code, 1);
    start();
    ASSERT_EQ(object()->spotify, nullptr);
    ASSERT_TRUE(run("rivulo.spotify_login_status"));
    EXPECT_EQ(rivulo_log().back(), "INFO Spotify: backend not initialized");
    ASSERT_TRUE(run("rivulo.spotify_login"));  // nothing without a backend
    EXPECT_EQ(rivulo_log().back(), "INFO Spotify: backend not initialized");
    // Logout needs no backend: it deletes the saved login from the "plugin/spotify" vault scope
    // and asks for a restart.
    ASSERT_TRUE(run("rivulo.spotify_logout"));
    EXPECT_EQ(host().service<Vault>().peek("plugin/spotify", "credentials"), std::nullopt);
    EXPECT_EQ(rivulo_log().back(), "INFO Spotify credentials cleared \u2014 restart to take effect");
}

TEST_F(CommandsTest, LoginStatusReportsAConnectedBridge) {
    // The bridge is set to connect during start, so the backend is already connected when the
    // first command runs.
    bridge_connects_at_start();
    start();
    ASSERT_TRUE(run("rivulo.spotify_login_status"));
    EXPECT_EQ(rivulo_log().back(), "INFO Spotify: connected");
}

}  // namespace
}  // namespace rivulo_plugin_test
