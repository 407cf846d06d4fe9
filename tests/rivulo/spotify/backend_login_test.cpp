// The browser login: the first free port of 5588 to 5591, the test playing
// the browser over loopback, the credentials it yields kept in the vault for
// the next start, and every way it can fail.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <regex>
#include <thread>

#include "tests/rivulo/spotify/login_interposer.h"
#include "tests/rivulo/spotify/spotify_fixture.h"
#include "tests/support/wait_until.h"

namespace spotify_test {
namespace {

using namespace kelvane::devhost;

// A listening socket on 127.0.0.1:port, or nothing when the port is taken.
class HeldPort {
public:
    explicit HeldPort(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 1) != 0) {
            release();
        }
    }
    ~HeldPort() { release(); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    bool held() const { return fd_ >= 0; }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// The port of a login address; 0 when it is not one.
uint16_t login_port(const std::string& url) {
    std::smatch m;
    if (!std::regex_match(url, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/authorize\?state=[0-9a-f]{32})"))) return 0;
    return static_cast<uint16_t>(std::stoi(m[1].str()));
}

// Opens the login address as the user's browser would; the status code.
int visit(const std::string& url) {
    const uint16_t port = login_port(url);
    if (port == 0) return -1;
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    auto answer = client.Get(url.substr(url.find("/authorize")).c_str());
    return answer ? answer->status : -1;
}

class BackendLoginTest : public SpotifyTest {
protected:
    void SetUp() override {
        SpotifyTest::SetUp();
        // Other tests may run at the same time: only the port-table test asks for the real ports.
        dusklet_control_set_oauth_any_port(1);
        set_blank_login_credentials(false);
        use_catalogue();
    }
    void TearDown() override {
        set_blank_login_credentials(false);
        SpotifyTest::TearDown();
    }

    SpotifyBackend& logged_out_backend() {
        SpotifyBackend& backend = new_backend();
        EXPECT_TRUE(backend.init(rivulo_host()));
        EXPECT_FALSE(backend.is_connected());
        return backend;
    }

    std::string start(SpotifyBackend& backend) {
        std::string url, error;
        EXPECT_TRUE(backend.start_oauth(url, error)) << error;
        EXPECT_TRUE(backend.oauth_in_progress());
        EXPECT_NE(login_port(url), 0) << url;
        return url;
    }

    // Frames until the backend has seen the login end; the test fails when it never does.
    void update_until_login_ends(SpotifyBackend& backend) {
        EXPECT_TRUE(kelvane::test_support::wait_until([&] {
            backend.update(rivulo_host());
            return !backend.oauth_in_progress();
        }));
    }

    std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (const Notification& n : notifications()) {
            EXPECT_EQ(n.title, "Spotify");
            EXPECT_EQ(n.duration, 5000);
            out.push_back(n.level + ": " + n.message);
        }
        return out;
    }

    std::optional<std::string> stored() { return host().service<Vault>().peek("plugin/spotify", "credentials"); }
    void expect_store_refused(const std::string& reason);
};

// The real ports, which other programs on this machine may hold: a port this
// test cannot take counts as taken all the same, and when the one the login
// should land on is held by someone else the test is skipped.
TEST_F(BackendLoginTest, TheLoginTakesTheFirstFreePortOf5588To5591) {
    dusklet_control_set_oauth_any_port(0);
    {
        SCOPED_TRACE("5588 and 5589 taken");
        HeldPort a(5588), b(5589);
        {
            HeldPort probe(5590);
            if (!probe.held()) GTEST_SKIP() << "port 5590 is in use by another program";
        }
        SpotifyBackend& backend = logged_out_backend();
        const std::string url = start(backend);
        if (login_port(url) != 5590) GTEST_SKIP() << "port 5590 was taken meanwhile: " << url;
        EXPECT_EQ(dusklet_control_call_count("sp_auth_start_oauth"), 3);
        EXPECT_TRUE(rivulo_log().empty());
        backend.shutdown();
    }
    {
        SCOPED_TRACE("all four taken");
        HeldPort a(5588), b(5589), c(5590), d(5591);
        SpotifyBackend& backend = logged_out_backend();
        std::string url = "untouched", error;
        EXPECT_FALSE(backend.start_oauth(url, error));
        EXPECT_EQ(error, "All OAuth ports (5588-5591) are in use");
        EXPECT_EQ(url, "untouched");
        EXPECT_FALSE(backend.oauth_in_progress());
        EXPECT_EQ(dusklet_control_call_count("sp_auth_start_oauth"), 3 + 4);
    }
}

TEST_F(BackendLoginTest, WithoutABridgeNoLoginStarts) {
    SpotifyBackend backend;
    std::string url, error;
    EXPECT_FALSE(backend.start_oauth(url, error));
    EXPECT_EQ(error, "Bridge not initialized");
    EXPECT_FALSE(backend.oauth_in_progress());
}

TEST_F(BackendLoginTest, TheBrowserLoginIsStoredAndLogsTheNextStartIn) {
    SpotifyBackend& first = logged_out_backend();
    const std::string url = start(first);
    first.update(rivulo_host());
    EXPECT_TRUE(first.oauth_in_progress());  // nobody has opened the address yet

    EXPECT_EQ(visit(url), 200);
    update_until_login_ends(first);
    EXPECT_TRUE(first.is_connected());
    ASSERT_TRUE(stored().has_value());
    const std::string credentials = *stored();
    EXPECT_EQ(credentials.rfind("dusklet-v1.", 0), 0u);
    EXPECT_EQ(rivulo_log(), std::vector<std::string>{"INFO Spotify OAuth login successful \u2014 credentials saved"});
    EXPECT_TRUE(shown().empty());

    SpotifyBackend& second = new_backend();
    ASSERT_TRUE(second.init(rivulo_host()));
    EXPECT_TRUE(second.is_connected());
    EXPECT_EQ(rivulo_log().back(), "INFO Spotify auto-login successful");
    EXPECT_EQ(host().service<Vault>().values().size(), 0u);
    for (const LogLine& l : host().service<LogBook>().lines())
        EXPECT_EQ(l.message.find(credentials), std::string::npos);
}

TEST_F(BackendLoginTest, ADeniedOrFailedLoginIsLoggedAndShown) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* message;
    };
    const Case cases[] = {
        {"denied in the browser", [] { dusklet_control_set_login_outcome(0, "the user declined access"); },
         "the user declined access"},
        // The bridge approved, but its poll reported a failure: nothing is kept.
        {"failed without a message", [] { dusklet_control_fail_next("sp_auth_poll_oauth", ""); }, "OAuth failed"},
    };
    SpotifyBackend& backend = logged_out_backend();
    size_t lines = 0;
    size_t notes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        start(backend);
        ASSERT_EQ(dusklet_control_finish_login(), 1);
        update_until_login_ends(backend);
        EXPECT_FALSE(stored().has_value());
        ASSERT_EQ(rivulo_log().size(), lines + 1);
        EXPECT_EQ(rivulo_log().back(), std::string("ERROR Spotify OAuth failed: ") + c.message);
        ASSERT_EQ(shown().size(), notes + 1);
        EXPECT_EQ(shown().back(), std::string("error: Login failed: ") + c.message);
        lines = rivulo_log().size();
        notes = shown().size();
        dusklet_control_set_login_outcome(1, nullptr);
    }
    // A failed login leaves the way open for another.
    start(backend);
    ASSERT_EQ(dusklet_control_finish_login(), 1);
    update_until_login_ends(backend);
    EXPECT_TRUE(backend.is_connected());
}

TEST_F(BackendLoginTest, ALoginTheBridgeNeverFinishesEndsWithTheBridgesTimeOut) {
    dusklet_control_set_manual_clock(1);
    SpotifyBackend& backend = logged_out_backend();
    start(backend);
    backend.update(rivulo_host());
    EXPECT_TRUE(backend.oauth_in_progress());
    dusklet_control_advance_login_clock(300001);
    update_until_login_ends(backend);
    ASSERT_EQ(rivulo_log().size(), 1u);
    EXPECT_EQ(rivulo_log()[0].rfind("ERROR Spotify OAuth failed: ", 0), 0u);
    EXPECT_GT(rivulo_log()[0].size(), std::string("ERROR Spotify OAuth failed: ").size());
    EXPECT_EQ(shown().size(), 1u);
}

TEST_F(BackendLoginTest, AnEmptyCredentialsTextIsNotStoredYetTheLoginSucceeds) {
    SpotifyBackend& backend = logged_out_backend();
    start(backend);
    set_blank_login_credentials(true);
    ASSERT_EQ(dusklet_control_finish_login(), 1);
    update_until_login_ends(backend);
    EXPECT_FALSE(stored().has_value());
    EXPECT_EQ(rivulo_log(), std::vector<std::string>{"INFO Spotify OAuth login successful \u2014 credentials saved"});
    EXPECT_TRUE(shown().empty());
}

// A completed login whose credentials cannot be kept is a failed login: the
// next start would not be logged in.
void BackendLoginTest::expect_store_refused(const std::string& reason) {
    SpotifyBackend& backend = logged_out_backend();
    start(backend);
    ASSERT_EQ(dusklet_control_finish_login(), 1);
    update_until_login_ends(backend);
    EXPECT_FALSE(stored().has_value());
    const std::string failure = "credentials not saved: " + reason;
    EXPECT_EQ(rivulo_log(), std::vector<std::string>{"ERROR Spotify OAuth failed: " + failure});
    EXPECT_EQ(shown(), std::vector<std::string>{"error: Login failed: " + failure});
}

TEST_F(BackendLoginTest, CredentialsTheVaultRefusesAreReportedNotClaimedSaved) {
    rivulo_host();
    host().service<Vault>().force(VaultOp::set, VaultForce::error);
    expect_store_refused("vault failure injected by the test");
}

TEST_F(BackendLoginTest, CredentialsWithoutAVaultAreReportedNotClaimedSaved) {
    rivulo_host([](KelvaneHostTable& t) { t.vault_set = nullptr; });
    expect_store_refused("the host has no vault");
}

}  // namespace
}  // namespace spotify_test
