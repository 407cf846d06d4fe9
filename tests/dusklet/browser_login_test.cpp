// The browser login: a page address on 127.0.0.1 with a random state, one
// visit that approves or denies, everything else refused, and the time-out.
// Real HTTP requests over loopback.
#include "tests/dusklet/dusklet_fixture.h"
#include "tests/dusklet/loopback_http.h"
#include "tests/support/held_ports.h"

#include <regex>
#include <string>

namespace dusklet_test {
namespace {

// Port and state taken from the login address. target() is the path the browser is meant to visit.
struct LoginPage {
    uint16_t port = 0;
    std::string state;
    std::string target() const { return "/authorize?state=" + state; }
};

class BrowserLoginTest : public DuskletTest {
protected:
    // Lets the login take any free port, then creates the bridge every test uses.
    void SetUp() override {
        DuskletTest::SetUp();
        // With any port allowed, the tests read the real port from the address instead of assuming
        // 5588.
        dusklet_control_set_oauth_any_port(1);  // parallel test processes must not fight over 5588
        bridge_ = new_bridge();
    }

    LoginPage start(uint32_t port = 5588) {
        char url[2048] = {}, error[512] = {};
        EXPECT_EQ(sp_auth_start_oauth(bridge_, port, url, sizeof url, error, sizeof error), 0) << error;
        std::cmatch m;
        LoginPage page;
        EXPECT_TRUE(
            std::regex_match(url, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/authorize\?state=([0-9a-f]{32}))")))
            << url;
        if (!m.empty()) {
            page.port = static_cast<uint16_t>(std::stoi(m[1].str()));
            page.state = m[2].str();
        }
        return page;
    }

    // Polls the login once. The tests read 0 as still waiting, 1 as finished with credentials and
    // -1 as failed or no login. The buffers start zeroed, so an output left unwritten reads as "".
    int32_t poll(std::string* credentials = nullptr, std::string* message = nullptr) {
        char buffer[4096] = {}, error[512] = {};
        int32_t result = sp_auth_poll_oauth(bridge_, buffer, sizeof buffer, error, sizeof error);
        if (credentials != nullptr) *credentials = buffer;
        if (message != nullptr) *message = error;
        return result;
    }

    // Created in SetUp by the fixture.
    sp_bridge* bridge_ = nullptr;
};

TEST_F(BrowserLoginTest, TheVisitApprovesAndThePollHandsOutCredentialsOnce) {
    LoginPage page = start();
    EXPECT_TRUE(listens_on_loopback_only(page.port));
    // No visit yet, so the login is still waiting and nothing is connected.
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(sp_connection_state(bridge_), SP_CONNECTION_NONE);

    // The one valid visit approves the login.
    EXPECT_EQ(http_get(page.port, page.target()), 200);
    std::string credentials, message;
    EXPECT_EQ(poll(&credentials, &message), 1) << message;
    EXPECT_EQ(message, "");
    EXPECT_EQ(sp_connection_state(bridge_), SP_CONNECTION_CONNECTED);
    // One visit only: the listener is gone, and the login is over.
    EXPECT_FALSE(can_connect("127.0.0.1", page.port));
    // After the credentials are handed out, further polls find no login.
    EXPECT_EQ(poll(nullptr, &message), -1);
    EXPECT_EQ(message, "no browser login in progress");

    // The credentials log a later session in.
    sp_bridge* next = new_bridge();
    char error[512] = {};
    EXPECT_EQ(sp_auth_login_with_credentials(next, credentials.c_str(), error, sizeof error), 0) << error;
}

TEST_F(BrowserLoginTest, AnyOtherRequestIsRefusedAndChangesNothing) {
    LoginPage page = start();
    // A state with the right length and digits but the wrong value.
    const std::string wrong_state(32, '0');
    // Each request differs from the accepted GET /authorize?state=<state> HTTP/1.1 in one way:
    // wrong or short state, an extra parameter, another path, another method, no version, another
    // protocol, nonsense, or nothing at all.
    const std::string requests[] = {
        "GET /authorize?state=" + wrong_state + " HTTP/1.1\r\n\r\n",
        "GET /authorize?state=" + page.state.substr(0, 31) + " HTTP/1.1\r\n\r\n",
        "GET " + page.target() + "&extra=1 HTTP/1.1\r\n\r\n",
        "GET /callback?state=" + page.state + " HTTP/1.1\r\n\r\n",
        "POST " + page.target() + " HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
        "HEAD " + page.target() + " HTTP/1.1\r\n\r\n",
        "GET " + page.target() + "\r\n\r\n",
        "GET " + page.target() + " SPDY/3\r\n\r\n",
        "complete nonsense\r\n\r\n",
        "",
    };
    for (const std::string& request : requests) {
        SCOPED_TRACE(request);
        // Each bad request gets 400 and leaves the login waiting, so the valid visit afterwards
        // still succeeds.
        EXPECT_EQ(http_status("127.0.0.1", page.port, request), 400);
        EXPECT_EQ(poll(), 0);
    }
    EXPECT_EQ(sp_connection_state(bridge_), SP_CONNECTION_NONE);
    EXPECT_EQ(http_get(page.port, page.target()), 200);
    EXPECT_EQ(poll(), 1);
}

TEST_F(BrowserLoginTest, OutcomesOfTheVisit) {
    // approve and deny_message set how the fake service answers the visit. The other fields are
    // the expected page status, poll result, message and connection state.
    struct Case {
        bool approve;
        const char* deny_message;
        int status;
        int32_t poll;
        const char* message;
        int32_t connection;
    };
    const Case cases[] = {
        {true, nullptr, 200, 1, "", SP_CONNECTION_CONNECTED},
        {false, nullptr, 403, -1, "Login denied in the browser", SP_CONNECTION_NONE},
        {false, "Access refused by the user", 403, -1, "Access refused by the user", SP_CONNECTION_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The approving case connects, so the state is reset before the next case.
        dusklet_control_set_connection_state(SP_CONNECTION_NONE);
        // With a null deny message the denial uses the default text "Login denied in the browser".
        dusklet_control_set_login_outcome(c.approve ? 1 : 0, c.deny_message);
        LoginPage page = start();
        EXPECT_EQ(http_get(page.port, page.target()), c.status);
        std::string credentials, message;
        EXPECT_EQ(poll(&credentials, &message), c.poll);
        EXPECT_EQ(message, c.message);
        // Credentials are filled in only when the poll returns 1.
        EXPECT_EQ(credentials.empty(), c.poll != 1);
        EXPECT_EQ(sp_connection_state(bridge_), c.connection);
    }
}

TEST_F(BrowserLoginTest, AnUnfinishedLoginFailsAfterThreeHundredSeconds) {
    dusklet_control_set_manual_clock(1);  // only the controls move the login clock
    LoginPage page = start();
    // 299,999 ms is one short of 300 s, so the login still waits and a bad visit is still answered
    // with 400.
    dusklet_control_advance_login_clock(299'999);
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(http_get(page.port, "/authorize?state=wrong"), 400);
    // One more millisecond brings the clock to exactly 300,000 ms, and the login fails with the
    // time-out.
    dusklet_control_advance_login_clock(1);
    std::string message;
    EXPECT_EQ(poll(nullptr, &message), -1);
    EXPECT_EQ(message, "login timed out: the browser did not return within 300 s");
    EXPECT_FALSE(can_connect("127.0.0.1", page.port));
    EXPECT_EQ(sp_connection_state(bridge_), SP_CONNECTION_NONE);

    // A visit after the time-out decides nothing even before the poll notices.
    page = start();
    ASSERT_EQ(dusklet_control_advance(300'000), 0);
    // Either the late visit is refused or the listener is already gone. In neither case is the
    // login approved.
    EXPECT_NE(http_get(page.port, page.target()), 200);  // refused, or the listener already closed
    EXPECT_EQ(poll(), -1);
    EXPECT_EQ(sp_connection_state(bridge_), SP_CONNECTION_NONE);
}

TEST_F(BrowserLoginTest, ATakenPortFailsAndNothingListensBeyondLoopback) {
    // Any-port mode is turned off so the requested port is used as given.
    dusklet_control_set_oauth_any_port(0);
    TakenPort taken;
    char url[2048] = {}, error[512] = {};
    EXPECT_EQ(sp_auth_start_oauth(bridge_, taken.port(), url, sizeof url, error, sizeof error), -1);
    // The failure names the taken port and leaves the address buffer empty.
    EXPECT_EQ(std::string(error), "port " + std::to_string(taken.port()) + " on 127.0.0.1 is in use");
    EXPECT_STREQ(url, "");

    // On a port of its own the listener is bound to 127.0.0.1 alone: another
    // loopback address, or any other interface, finds nothing there.
    const kelvane::test_support::HeldTcpPort held;
    // A port expected to be free. 0 would mean none could be found.
    const uint16_t free_port = held.port();
    ASSERT_NE(free_port, 0);
    ASSERT_EQ(sp_auth_start_oauth(bridge_, free_port, url, sizeof url, error, sizeof error), 0) << error;
    EXPECT_EQ(std::string(url).find("http://127.0.0.1:" + std::to_string(free_port) + "/authorize?state="), 0u);
    EXPECT_TRUE(listens_on_loopback_only(free_port));
    EXPECT_TRUE(can_connect("127.0.0.1", free_port));
    EXPECT_FALSE(can_connect("127.0.0.2", free_port));
}

// Starting again draws a new state and drops the first login. Its old state is refused even on the
// new listener, and its port is closed if it differs.
TEST_F(BrowserLoginTest, ANewStartReplacesTheLoginInProgress) {
    LoginPage first = start();
    LoginPage second = start();
    EXPECT_NE(first.state, second.state);
    if (first.port != second.port) {
        EXPECT_FALSE(can_connect("127.0.0.1", first.port));
    }
    EXPECT_EQ(http_get(second.port, first.target()), 400);
    EXPECT_EQ(http_get(second.port, second.target()), 200);
    EXPECT_EQ(poll(), 1);
}

TEST_F(BrowserLoginTest, SmallBuffersFailWithoutALogin) {
    char url[40] = {}, error[512] = {};
    EXPECT_EQ(sp_auth_start_oauth(bridge_, 5588, url, sizeof url, error, sizeof error), -1);
    EXPECT_STREQ(error, "the URL buffer of 40 bytes is too small");
    EXPECT_EQ(poll(), -1);

    LoginPage page = start();
    // Completes the login directly, without an HTTP visit.
    EXPECT_EQ(dusklet_control_finish_login(), 1);  // as if the browser had visited
    char credentials[16] = {};
    // The credentials do not fit in 16 bytes. The poll fails, leaves the buffer empty and ends the
    // login, so the listener is closed.
    EXPECT_EQ(sp_auth_poll_oauth(bridge_, credentials, sizeof credentials, error, sizeof error), -1);
    EXPECT_STREQ(error, "the credentials buffer of 16 bytes is too small");
    EXPECT_STREQ(credentials, "");
    EXPECT_FALSE(can_connect("127.0.0.1", page.port));
}

}  // namespace
}  // namespace dusklet_test
