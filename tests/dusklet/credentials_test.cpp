// Credentials: texts the bridge issues are accepted in any later session;
// anything else, or anything while the service refuses, is not, and no
// message ever repeats the text.
#include "tests/dusklet/dusklet_fixture.h"

#include <string>

namespace dusklet_test {
namespace {

using CredentialsTest = DuskletTest;

// Writes the issued text into a 256-byte buffer; since the check is EXPECT and not ASSERT, a
// failed issue still returns whatever text the buffer holds.
std::string issued() {
    char text[256] = {};
    EXPECT_EQ(dusklet_control_issue_credentials(text, sizeof text), 0);
    return text;
}

TEST_F(CredentialsTest, IssuedCredentialsConnect) {
    sp_bridge* bridge = new_bridge();
    // A fresh bridge starts unconnected, so the CONNECTED state checked later can only come from
    // this login.
    EXPECT_EQ(sp_connection_state(bridge), SP_CONNECTION_NONE);
    std::string credentials = issued();
    EXPECT_NE(credentials, issued());  // each issue is a new secret
    char error[512] = {};
    EXPECT_EQ(sp_auth_login_with_credentials(bridge, credentials.c_str(), error, sizeof error), 0);
    // The buffer starts zeroed and must still be empty after a successful login.
    EXPECT_STREQ(error, "");
    EXPECT_EQ(sp_connection_state(bridge), SP_CONNECTION_CONNECTED);
    // Logging in again with the same text is fine.
    EXPECT_EQ(sp_auth_login_with_credentials(bridge, credentials.c_str(), error, sizeof error), 0);
}

TEST_F(CredentialsTest, OtherTextsAreRefusedWithoutBeingQuoted) {
    std::string good = issued();
    std::string tampered = good;
    // Flips character 20 between 'a' and 'b', so the tampered text keeps its length and differs in
    // exactly one place.
    tampered[20] = tampered[20] == 'a' ? 'b' : 'a';
    struct Case {
        std::string text;
        const char* message;
    };
    // The cases are empty, foreign, one changed character, one character short and one extra; only
    // the empty text gets its own message.
    const Case cases[] = {
        {"", "no credentials given"},
        {"hunter2-hunter2", "the credentials are not recognised"},
        {tampered, "the credentials are not recognised"},
        {good.substr(0, good.size() - 1), "the credentials are not recognised"},
        {good + "0", "the credentials are not recognised"},
    };
    sp_bridge* bridge = new_bridge();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char error[512] = {};
        EXPECT_EQ(sp_auth_login_with_credentials(bridge, c.text.c_str(), error, sizeof error), -1);
        // The messages are fixed texts, so an exact match also shows that none of them repeats the
        // given text.
        EXPECT_STREQ(error, c.message);
        EXPECT_EQ(sp_connection_state(bridge), SP_CONNECTION_NONE);
    }
}

TEST_F(CredentialsTest, TheServiceCanRefuseEvenIssuedCredentials) {
    sp_bridge* bridge = new_bridge();
    std::string credentials = issued();
    // While refusal is on, an issued text fails like an unknown one and leaves the bridge
    // unconnected.
    dusklet_control_refuse_credentials(1);
    char error[512] = {};
    EXPECT_EQ(sp_auth_login_with_credentials(bridge, credentials.c_str(), error, sizeof error), -1);
    EXPECT_STREQ(error, "the service refused the credentials");
    // An 8-character slice of the secret must not appear anywhere in the message.
    EXPECT_EQ(std::string(error).find(credentials.substr(11, 8)), std::string::npos);
    EXPECT_EQ(sp_connection_state(bridge), SP_CONNECTION_NONE);

    dusklet_control_refuse_credentials(0);
    // Once refusal is off, the same text logs the same bridge in, so a refusal spoils neither of
    // them.
    EXPECT_EQ(sp_auth_login_with_credentials(bridge, credentials.c_str(), error, sizeof error), 0);
}

}  // namespace
}  // namespace dusklet_test
