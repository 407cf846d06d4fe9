// The two hosts in network namespaces of their own joined by a veth pair, with
// the real broadcast address; the link goes down in the middle of a transfer
// and comes back. Needs root (`ip netns`); skipped otherwise.
#include <gmock/gmock.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "murmel/e2e/e2e_fixture.h"
#include "murmel/transport/support/namespace_pair.h"

namespace murmel_e2e {
namespace {

using testing::HasSubstr;

class NamespaceHosts : public TwoHosts {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        if (geteuid() != 0) GTEST_SKIP() << "needs root to create network namespaces (ip netns)";
        pair_ = std::make_unique<murmel_testkit::NamespacePair>();
        if (!pair_->ok()) GTEST_SKIP() << "cannot set up network namespaces: " << pair_->failed_step();
    }
    void TearDown() override {
        TwoHosts::TearDown();
        alice_.reset();
        bob_.reset();
        pair_.reset();
    }
    PeerSetup setup_for(const std::string& name) override {
        PeerSetup setup = TwoHosts::setup_for(name);
        setup.prefix = pair_->exec_prefix(name == "alice" ? 0 : 1);
        setup.broadcast.clear();
        // A link that is down is found out by the keep-alive: a short one
        // ends the sessions within seconds instead of murmel's 15 s (tested
        // on a scripted clock).
        setup.keepalive = "5";
        // Alice pumps her chunks at 20 frames a second, so that a 16 MiB
        // transfer lasts long enough to be cut in the middle.
        if (name == "alice") setup.fps = 20;
        return setup;
    }

    std::unique_ptr<murmel_testkit::NamespacePair> pair_;
};

TEST_F(NamespaceHosts, ALinkDownMidTransferFailsItCleanlyAndTheChatResumes) {
    start_chatting();
    if (HasFatalFailure()) return;
    DevhostPeer& a = *alice_;
    DevhostPeer& b = *bob_;
    ASSERT_TRUE(a.send("over the wire"));
    ASSERT_TRUE(b.wait("over the wire")) << b.transcript();
    ASSERT_TRUE(a.wait("Delivered")) << a.transcript();
    EXPECT_THAT(b.log(), HasSubstr("connecting to alice at 10.213.7.1:"));

    std::string big(16u << 20, '\0');
    std::mt19937 random(7);
    for (char& c : big) c = static_cast<char>(random());
    const std::string file = dir_.write("big.bin", big);
    ASSERT_TRUE(a.ok("drop 0 " + quoted(file))) << a.transcript();
    // Alice's card counts up while the chunks go; bob's card shows no progress of its own.
    ASSERT_TRUE(a.wait("Uploading \xE2\x80\xA2 1")) << a.transcript();
    ASSERT_TRUE(pair_->set_link(0, false)) << pair_->failed_step();

    // Both sides give the transfer up once the silence ends the session.
    EXPECT_TRUE(a.wait("Transfer failed", 60)) << a.transcript();
    // Bob is told why, and that alice must send it again.
    EXPECT_TRUE(b.wait("Transfer failed \xE2\x80\xA2 the connection to alice was lost; ask alice to send it again", 60))
        << b.transcript();
    EXPECT_FALSE(std::filesystem::exists(b.downloads() + "/big.bin"));

    ASSERT_TRUE(pair_->set_link(0, true)) << pair_->failed_step();
    ASSERT_TRUE(link_settled()) << a.transcript() << b.transcript();
    ASSERT_TRUE(a.send("after the break"));
    ASSERT_TRUE(b.wait("after the break")) << b.transcript();
    stop(alice_);
    stop(bob_);
}

}  // namespace
}  // namespace murmel_e2e
