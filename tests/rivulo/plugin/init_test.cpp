// Start-up on the development host: one table over configuration, vault,
// yt-dlp and the music-streaming bridge, each row loading the plug-in afresh
// and reading what it logged, wrote back and stored.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devhost/services/audio_streams.h"
#include "dusklet/dusklet_control.h"
#include "tests/rivulo/plugin/plugin_fixture.h"

namespace rivulo_plugin_test {
namespace {

using namespace kelvane::devhost;

// works leaves the host's vault as it is. get_fails forces every vault read to error.
// second_store_refused makes the second store of a load answer 0. none removes every vault entry
// from the host table.
enum class VaultMode { works, get_fails, second_store_refused, none };
// not_connected is the default state after start. connected makes the bridge connected already at
// start, and fails makes bridge creation fail once.
enum class Bridge { not_connected, connected, fails };

// The second vault_set of a load answers 0, as a vault in trouble might.
decltype(KelvaneHostTable::vault_set) g_real_vault_set = nullptr;
// Counts vault_set calls within one load; it is reset before each start.
int g_vault_sets = 0;
// Forwards every store to the host's own vault_set except the second, which answers 0 without
// storing.
int32_t second_store_refused(KelvaneHost* h, const char* ns, const char* key, const char* value) {
    return ++g_vault_sets == 2 ? 0 : g_real_vault_set(h, ns, key, value);
}

struct InitCase {
    const char* name = "";
    // When present, the text is stored as the rivulo section before the load.
    std::optional<std::string> config{};                          // none: no section
    std::vector<std::pair<std::string, std::string>> in_vault{};  // "plugin/rivulo" entries before the load
    VaultMode vault = VaultMode::works;
    bool ytdlp = true;
    Bridge bridge = Bridge::not_connected;
    // Each of these must match some log line, as matches() decides. The lines may appear in any
    // order, and other lines may appear too.
    std::vector<std::string> lines{};           // present, exactly
    std::vector<std::string> never{};           // no line holds these
    // When empty, the section must be unchanged from how the host held it before the load.
    std::optional<std::string> config_after{};  // the section after the load (default: as before)
    std::vector<std::pair<std::string, std::string>> vault_after{};

    void PrintTo(const InitCase& c, std::ostream* out) { *out << c.name; }
    // Must equal the host's recorded set_media_volume calls exactly. Rows that leave it empty
    // expect no call, as the out-of-range volume rows do.
    std::vector<float> media_volume{};  // set_media_volume calls
};

const std::string kNotConnected =
    "WARN Spotify search: bridge created but not connected \u2014 run rivulo.spotify_login to authenticate";

// Each row changes only what it names; every other field keeps the InitCase default. In
// OneRefusedStoreKeepsOnlyThatKey, the expected lines show the youtube key stored first and the
// Twitch one refused. The scrub then removes 1 of the 2 keys, and the refused key stays in the
// section.
std::vector<InitCase> init_cases() {
    // In NewerVaultValueWins, the vault's value is kept and the config key is still scrubbed. In
    // NestedKeyIsNotCountedAsScrubbed, the nested key is migrated but cannot be removed, so the
    // section stays as it was.
    return {
        {.name = "NoSectionEveryDefault",
         .lines = {"INFO yt-dlp found: PATH_OF_YTDLP (version 2025.01.15, source: PATH, probe: ",
                   "INFO YouTube search: yt-dlp fallback (no API key in vault)",
                   "WARN Twitch search disabled: client_id=not set, app_access_token=not set",
                   "WARN SoundCloud search disabled: soundcloud_client_id not configured", kNotConnected,
                   "INFO Rivulo initialized"},
         .never = {"Migrated", "Scrubbed", "Spotify search: bridge provider"}},
        {.name = "LegacyKeyMovedAndScrubbed",
         .config = R"({"youtube_api_key":"AIza-1","default_quality":"720p","yt_dlp_path":""})",
         .lines = {"INFO Migrated legacy config secret: youtube_api_key -> vault",
                   "INFO Scrubbed 1 legacy plaintext secrets from config",
                   "INFO YouTube search: API provider registered (vault)"},
         .config_after = R"({"default_quality":"720p","yt_dlp_path":""})",
         .vault_after = {{"youtube_api_key", "AIza-1"}}},
        {.name = "OneRefusedStoreKeepsOnlyThatKey",
         .config = R"({"twitch_client_id":"cid","youtube_api_key":"AIza-2"})",
         .vault = VaultMode::second_store_refused,
         .lines = {"INFO Migrated legacy config secret: youtube_api_key -> vault",
                   "WARN Failed to migrate twitch_client_id: unexpected status. Plaintext retained.",
                   "INFO Scrubbed 1 legacy plaintext secrets from config",
                   "WARN Config scrub kept 1/2 legacy secrets that failed to migrate"},
         .config_after = R"({"twitch_client_id":"cid"})",
         .vault_after = {{"youtube_api_key", "AIza-2"}}},
        {.name = "NewerVaultValueWins",
         .config = R"({"soundcloud_client_id":"old-id"})",
         .in_vault = {{"soundcloud_client_id", "new-id"}},
         .lines = {"INFO Legacy config secret soundcloud_client_id is already in the vault; keeping the vault's value",
                   "INFO Scrubbed 1 legacy plaintext secrets from config",
                   "INFO SoundCloud search: API provider registered (vault)"},
         .config_after = "{}",
         .vault_after = {{"soundcloud_client_id", "new-id"}}},
        {.name = "NestedKeyIsNotCountedAsScrubbed",
         .config = R"({"old":{"youtube_api_key":"AIza-3"}})",
         .lines = {"INFO Migrated legacy config secret: youtube_api_key -> vault",
                   "WARN Legacy secret youtube_api_key could not be removed from the config: plaintext stays"},
         .never = {"Scrubbed"},
         .vault_after = {{"youtube_api_key", "AIza-3"}}},
        {.name = "SearchDisabled",
         .config = R"({"enable_search":false})",
         .lines = {"INFO Rivulo initialized"},
         .never = {"YouTube", "Twitch", "SoundCloud", "Spotify"}},
        {.name = "OnlyTheTwitchClientId",
         .in_vault = {{"twitch_client_id", "cid"}},
         .lines = {"WARN Twitch search disabled: client_id=present, app_access_token=not set"}},
        {.name = "BothTwitchCredentials",
         .in_vault = {{"twitch_client_id", "cid"}, {"twitch_app_access_token", "tok"}},
         .lines = {"INFO Twitch search: Helix provider registered (vault)"}},
        {.name = "MasterVolumeAboveOne", .config = R"({"master_volume":1.5})"},
        {.name = "MasterVolumeBelowZero", .config = R"({"master_volume":-0.2})"},
        {.name = "MasterVolumeApplied", .config = R"({"master_volume":0.25})", .media_volume = {0.25f}},
        {.name = "NoYtDlp",
         .ytdlp = false,
         .lines = {"ERROR yt-dlp not found. Checked: ",
                   "WARN YouTube search disabled: no API key and yt-dlp not found"}},
        {.name = "VaultReadsFail",
         .vault = VaultMode::get_fails,
         .lines = {"WARN YouTube search: vault error (vault failure injected by the test), using yt-dlp fallback",
                   "WARN Twitch search: vault error loading client_id (vault failure injected by the test)",
                   "WARN Twitch search: vault error loading app_access_token (vault failure injected by the test)",
                   "WARN SoundCloud search: vault error (vault failure injected by the test)"},
         .never = {"Twitch search disabled"}},
        {.name = "HostWithoutVault",
         .config = R"({"youtube_api_key":"AIza-4"})",
         .vault = VaultMode::none,
         .ytdlp = false,
         .lines = {"WARN Failed to migrate youtube_api_key: vault unavailable. Plaintext retained.",
                   "WARN YouTube search disabled: no API key and yt-dlp not found",
                   "WARN SoundCloud search: vault error (vault unavailable)"},
         .never = {"Scrubbed"}},
        {.name = "BridgeConnectedAtStart",
         .bridge = Bridge::connected,
         .lines = {"INFO Spotify search: bridge provider registered", "INFO Spotify browse: provider registered"},
         .never = {"not connected"}},
        {.name = "BridgeFails",
         .bridge = Bridge::fails,
         .lines = {"ERROR Spotify backend init failed"},
         .never = {"Spotify search"}},
    };
}

class InitTableTest : public RivuloPluginTest, public ::testing::WithParamInterface<InitCase> {};

// A line matches when equal, or, for an expectation that ends in a blank,
// when it begins with it (times and paths vary).
bool matches(const std::string& line, const std::string& expected) {
    // rfind with start position 0 can only match at position 0, so this is a prefix test. For
    // example, "ERROR yt-dlp not found. Checked: " matches a line that goes on to list paths.
    if (!expected.empty() && expected.back() == ' ') return line.rfind(expected, 0) == 0;
    return line == expected;
}

TEST_P(InitTableTest, LogsWritesBackAndStoresWhatTheRowSays) {
    const InitCase& c = GetParam();
    if (c.config) set_config(*c.config);
    // Taken after set_config, so rows without a config compare against whatever the host holds for
    // a missing section.
    const std::optional<std::string> before = config();  // as the host keeps it
    for (const auto& [key, value] : c.in_vault)
        ASSERT_EQ(host().service<Vault>().set("plugin/rivulo", key, value).code, 1);
    if (!c.ytdlp) without_ytdlp();
    if (c.bridge == Bridge::connected) bridge_connects_at_start();
    if (c.bridge == Bridge::fails) dusklet_control_fail_next("sp_bridge_create", "no bridge today");
    if (c.vault == VaultMode::get_fails) host().service<Vault>().force(VaultOp::get, VaultForce::error);

    // Without this reset, the count would carry over from earlier rows, and the refused store
    // would not be the second of this load.
    g_vault_sets = 0;
    start([&c](KelvaneHostTable& t) {
        if (c.vault == VaultMode::second_store_refused) {
            // The host's own vault_set is saved before being replaced, so second_store_refused can
            // forward the other stores to it.
            g_real_vault_set = t.vault_set;
            t.vault_set = &second_store_refused;
        }
        if (c.vault == VaultMode::none) {
            // Every vault entry is cleared, so the plug-in sees a host with no vault at all, not
            // one that merely fails.
            t.vault_set = nullptr;
            t.vault_get = nullptr;
            t.vault_has = nullptr;
            t.vault_delete = nullptr;
            t.vault_free = nullptr;
            t.vault_last_error = nullptr;
        }
    });

    const std::vector<std::string> log = rivulo_log();
    for (std::string expected : c.lines) {
        const size_t at = expected.find("PATH_OF_YTDLP");
        // 13 is the length of "PATH_OF_YTDLP", so only the placeholder is replaced by the
        // fixture's fake yt-dlp path.
        if (at != std::string::npos) expected.replace(at, 13, fake_ytdlp_path());
        bool found = false;
        for (const std::string& line : log) found = found || matches(line, expected);
        EXPECT_TRUE(found) << "no line \"" << expected << "\" in\n" << ::testing::PrintToString(log);
    }
    for (const std::string& text : c.never) EXPECT_EQ(count_lines_with(text), 0) << text;
    // Every row, including the vault, yt-dlp and bridge failures, must still end with the
    // initialized line.
    EXPECT_EQ(log.back(), "INFO Rivulo initialized");
    // Compares against config_after when the row gives one, otherwise against the section as it
    // was before the load.
    EXPECT_EQ(config(), c.config_after ? c.config_after : before);
    for (const auto& [key, value] : c.vault_after) EXPECT_EQ(host().service<Vault>().peek("plugin/rivulo", key), value);
    EXPECT_EQ(host().service<AudioStreams>().media_volume_calls(), c.media_volume);
    // A value it cannot use is shown as well as logged; nothing else is shown.
    for (const auto& shown : host().service<LogBook>().notifications()) {
        // A notification counts as also logged when some log line contains its message.
        EXPECT_GT(count_lines_with(shown.message), 0) << shown.message;
    }
    // No secret reaches the log.
    for (const std::string& line : log) {
        // These are the prefixes and values the rows place in the config or vault. None may appear
        // in any log line.
        for (const char* secret : {"AIza-", "old-id", "new-id"}) EXPECT_EQ(line.find(secret), std::string::npos);
    }
}

// Row names become test names, so each must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, InitTableTest, ::testing::ValuesIn(init_cases()),
                         [](const ::testing::TestParamInfo<InitCase>& row) { return row.param.name; });

}  // namespace
}  // namespace rivulo_plugin_test
