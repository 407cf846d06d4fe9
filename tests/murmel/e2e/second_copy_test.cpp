// Alice starts murmel a second time on her profile and data folder while the
// first copy runs and chats with bob: the second says which copy runs and
// does not start, so bob's messages still reach the first; once that one is
// killed, the next start is not kept out.
#include <gmock/gmock.h>

#include <string>

#include "murmel/e2e/e2e_fixture.h"

namespace murmel_e2e {
namespace {

using testing::HasSubstr;
using testing::Not;

TEST_F(TwoHosts, ASecondCopyOnOneProfileIsRefusedAndNamesTheFirst) {
    start_chatting();
    if (HasFatalFailure()) return;
    DevhostPeer& a = *alice_;
    DevhostPeer& b = *bob_;

    DevhostPeer second(setup_for("alice"));
    const std::string first = "kelvane-devhost, process " + std::to_string(a.pid()) + ", since ";
    ASSERT_TRUE(
        second.wait_log("Not started: murmel already runs with this profile's device identity and the data "
                        "folder " +
                        a.murmel_dir() + " (" + first))
        << second.transcript();
    ASSERT_TRUE(second.ok("open murmel")) << second.transcript();
    ASSERT_TRUE(second.wait("Not started: murmel runs already for this device (" + first)) << second.transcript();
    EXPECT_THAT(second.notifications(), HasSubstr("Use that copy, or quit it and then start murmel here again."));
    EXPECT_THAT(second.log(), Not(HasSubstr("transport started")));

    // The first copy still gets what bob writes, and the second nothing.
    ASSERT_TRUE(b.send("to the alice that runs")) << b.transcript();
    ASSERT_TRUE(a.wait("to the alice that runs")) << a.transcript();
    ASSERT_TRUE(b.wait("Delivered")) << b.transcript();
    EXPECT_THAT(second.tree(), Not(HasSubstr("to the alice that runs")));
    EXPECT_EQ(second.quit(), 0) << second.transcript();

    // A copy that dies keeps nobody out: the next start is alice again.
    a.kill();
    DevhostPeer& again = start_alice();
    EXPECT_THAT(again.log(), Not(HasSubstr("Not started")));
    ASSERT_TRUE(again.select_conversation("bob")) << again.transcript();
    EXPECT_THAT(again.tree(), HasSubstr("to the alice that runs"));
    stop(alice_);
    stop(bob_);
}

// The same profile with another data folder is the same device to its peers:
// refused as well, naming the copy that runs and where it keeps its history.
TEST_F(TwoHosts, ASecondCopyOnOneProfileWithAnotherDataFolderIsRefused) {
    DevhostPeer& a = start_alice();
    if (HasFailure()) return;

    PeerSetup elsewhere = setup_for("alice");
    elsewhere.appdata = elsewhere.root + "/other-appdata";
    DevhostPeer second(elsewhere);
    const std::string first = "kelvane-devhost, process " + std::to_string(a.pid()) + ", since ";
    ASSERT_TRUE(second.wait_log("Not started: murmel already runs with this profile's device identity (" + first))
        << second.transcript();
    EXPECT_THAT(second.log(), HasSubstr(", data folder " + a.murmel_dir() + ")."));
    ASSERT_TRUE(second.ok("open murmel")) << second.transcript();
    ASSERT_TRUE(second.wait("Not started: murmel runs already for this device (" + first)) << second.transcript();
    EXPECT_THAT(second.log(), Not(HasSubstr("transport started")));
    EXPECT_EQ(second.quit(), 0) << second.transcript();
    EXPECT_THAT(a.log(), Not(HasSubstr("Not started")));
    stop(alice_);
}

}  // namespace
}  // namespace murmel_e2e
