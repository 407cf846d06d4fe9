// SpotifyBackend::init: the bridge, the host stream and the login with the
// credentials kept in the vault, for each state the vault and bridge can be in.
#include <functional>

#include "tests/rivulo/spotify/spotify_fixture.h"

namespace spotify_test {
namespace {

using namespace kelvane::devhost;

class BackendInitTest : public SpotifyTest {
public:
    // The fixture's helpers for the cases' preparations.
    void store(const std::string& text) { store_credentials(text); }
    void store_issued() { store_credentials(issued_credentials()); }
    Vault& vault() { return host().service<Vault>(); }
};

struct InitCase {
    const char* name;
    TableAdjust adjust;                             // applied to the plug-in's table
    std::function<void(BackendInitTest&)> prepare;  // vault and stand-in before init
    bool init_result;
    bool connected;
    std::vector<std::string> log;
    std::vector<std::string> notifications;  // "level: message"
    int64_t login_calls;
};

void PrintTo(const InitCase& c, std::ostream* os) {
    *os << c.name;
}

class BackendInitCaseTest : public BackendInitTest, public ::testing::WithParamInterface<InitCase> {};

const char* const kExpired = "warn: Cached credentials expired. Run rivulo.spotify_login to re-authenticate.";

const std::vector<InitCase> kInitCases = {
    {"StoredCredentialsAccepted",
     {},
     [](BackendInitTest& t) { t.store_issued(); },
     true,
     true,
     {"INFO Spotify auto-login successful"},
     {},
     1},
    {"StoredCredentialsRefused",
     {},
     [](BackendInitTest& t) {
         t.store_issued();
         dusklet_control_refuse_credentials(1);
     },
     true,
     false,
     {"WARN Spotify cached credentials expired: *"},
     {kExpired},
     1},
    {"RefusedWithNoBridgeMessage",
     {},
     [](BackendInitTest& t) {
         t.store_issued();
         dusklet_control_fail_next("sp_auth_login_with_credentials", "");
     },
     true,
     false,
     {"WARN Spotify cached credentials expired: unknown"},
     {kExpired},
     1},
    {"NoCredentialsStored", {}, [](BackendInitTest&) {}, true, false, {}, {}, 0},
    {"EmptyCredentialsStored", {}, [](BackendInitTest& t) { t.store(""); }, true, false, {}, {}, 0},
    {"VaultError",
     {},
     [](BackendInitTest& t) {
         t.store_issued();
         t.vault().force(VaultOp::get, VaultForce::error);
     },
     true,
     false,
     {},
     {},
     0},
    {"VaultGetEntryMissing",
     [](KelvaneHostTable& table) { table.vault_get = nullptr; },
     [](BackendInitTest& t) { t.store_issued(); },
     true,
     false,
     {},
     {},
     0},
    {"BridgeCreationRefused",
     {},
     [](BackendInitTest& t) {
         t.store_issued();
         dusklet_control_fail_next("sp_bridge_create", "no audio device");
     },
     false,
     false,
     {"ERROR dusklet init failed: no audio device"},
     {},
     0},
    {"BridgeCreationRefusedWithoutMessage",
     {},
     [](BackendInitTest&) { dusklet_control_fail_next("sp_bridge_create", ""); },
     false,
     false,
     {"ERROR dusklet init failed: unknown"},
     {},
     0},
};

TEST_P(BackendInitCaseTest, GivesItsLoginLogAndNotification) {
    const InitCase& c = GetParam();
    {
        use_catalogue();
        rivulo_host(c.adjust);
        c.prepare(*this);

        SpotifyBackend& backend = new_backend();
        EXPECT_EQ(backend.init(rivulo_host()), c.init_result);
        EXPECT_EQ(backend.is_connected(), c.connected);
        EXPECT_EQ(backend.bridge() != nullptr, c.init_result);
        EXPECT_EQ(dusklet_control_call_count("sp_auth_login_with_credentials"), c.login_calls);
        // The stream exists exactly when the bridge does, and waits for a track to play.
        auto own = streams().streams_of(&rivulo_plugin());
        ASSERT_EQ(own.size(), c.init_result ? 1u : 0u);
        if (c.init_result) {
            EXPECT_EQ(own[0]->state(), AudioStreamState::created);
        }
        // Every value the vault handed out went back.
        EXPECT_EQ(host().service<Vault>().values().size(), 0u);

        const std::vector<std::string> log = rivulo_log();
        ASSERT_EQ(log.size(), c.log.size()) << ::testing::PrintToString(log);
        for (size_t i = 0; i < log.size(); ++i) {
            const std::string& want = c.log[i];
            if (!want.empty() && want.back() == '*') {
                EXPECT_EQ(log[i].rfind(want.substr(0, want.size() - 1), 0), 0u) << log[i];
                EXPECT_GT(log[i].size(), want.size() - 1) << "the bridge's message is missing";
            } else {
                EXPECT_EQ(log[i], want);
            }
        }
        std::vector<std::string> shown;
        for (const Notification& n : notifications()) {
            EXPECT_EQ(n.title, "Spotify");
            EXPECT_EQ(n.duration, 5000);
            EXPECT_EQ(n.flags, 0);
            shown.push_back(n.level + ": " + n.message);
        }
        EXPECT_EQ(shown, c.notifications);
        // No log line or notification carries the credentials text.
        const std::string secret = host().service<Vault>().peek("plugin/spotify", "credentials").value_or("");
        if (!secret.empty()) {
            for (const LogLine& l : host().service<LogBook>().lines())
                EXPECT_EQ(l.message.find(secret), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BackendInitCaseTest, ::testing::ValuesIn(kInitCases),
                         [](const ::testing::TestParamInfo<InitCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST_F(BackendInitTest, WithoutAnAudioStreamTheBackendStillLogsInAndDropsItsAudio) {
    rivulo_host([](KelvaneHostTable& t) { t.audio_stream_create = nullptr; });
    SpotifyBackend& backend = connected_backend();
    EXPECT_TRUE(streams().streams_of().empty());
    dusklet_control_set_manual_clock(1);
    std::string error;
    ASSERT_TRUE(backend.play_track("spotify:track:t099", &error)) << error;
    ASSERT_EQ(dusklet_control_advance(200), 0);
    // Every block counted as taken: the bridge's position moved on.
    EXPECT_EQ(backend.position_ms(), 200);
}

}  // namespace
}  // namespace spotify_test
