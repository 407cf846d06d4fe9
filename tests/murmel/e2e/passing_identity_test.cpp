// A host started without a profile keeps its vault in memory: murmel's device
// identity, and with it the history kept under its node id, go at quit. The
// person is told once at each such start; a host with a profile says nothing.
#include <gmock/gmock.h>

#include <string>

#include "murmel/e2e/e2e_fixture.h"

namespace murmel_e2e {
namespace {

using testing::HasSubstr;

const char* const kPassing = "This run's device identity and chat history last only until quit";

class WithoutAProfile : public TwoHosts {
protected:
    PeerSetup setup_for(const std::string& name) override {
        PeerSetup setup = TwoHosts::setup_for(name);
        setup.profile = name != "alice";
        return setup;
    }
};

TEST_F(WithoutAProfile, TheIdentityAndHistoryAreSaidToLastOnlyUntilQuit) {
    DevhostPeer& a = start_alice();
    const std::string said = a.notifications();
    EXPECT_EQ(count_of(said, kPassing), 1) << said;
    EXPECT_THAT(said, HasSubstr("warn"));
    EXPECT_THAT(said, HasSubstr("Start the host with a profile to keep them."));
    EXPECT_EQ(count_of(a.log(), std::string("WARN [murmel] ") + kPassing), 1) << a.transcript();
    const std::string first = a.header();
    ASSERT_THAT(first, HasSubstr("alice"));
    stop(alice_);

    // What it said holds: the next start is another device.
    DevhostPeer& again = start_alice();
    EXPECT_NE(again.header(), first);
    EXPECT_EQ(count_of(again.notifications(), kPassing), 1);
    stop(alice_);

    DevhostPeer& b = start_bob();
    EXPECT_EQ(count_of(b.notifications(), kPassing), 0);
    EXPECT_EQ(count_of(b.log(), kPassing), 0);
    stop(bob_);
}

}  // namespace
}  // namespace murmel_e2e
