#pragma once
// Two murmel users, alice and bob, each a kelvane-devhost of its own, in a
// network of the case's own when the system allows one.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "murmel/e2e/devhost_peer.h"
#include "tests/support/temp_dir.h"

namespace murmel_e2e {

class TwoHosts : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // How one user's host is started: its folder below the case's, on this
    // side's loopback.
    virtual PeerSetup setup_for(const std::string& name);
    // Starts (or starts again, with the same folders) one user's host with
    // its panel open.
    DevhostPeer& start(std::unique_ptr<DevhostPeer>& slot, const std::string& name);
    DevhostPeer& start_alice() { return start(alice_, "alice"); }
    DevhostPeer& start_bob() { return start(bob_, "bob"); }
    // Both verified each other and pressed Trust in the dialog that asked,
    // and the link between them has settled.
    void trust_each_other();
    // Both started; alice pressed Trust, bob has not answered yet, and
    // alice's panel shows bob's conversation.
    void only_alice_trusts();
    // Both started, trusting each other, each with the other's conversation
    // selected: ready to write.
    void start_chatting();
    // Both hosts are connected, each over exactly one connection: when both
    // dial at the same moment, each side closes one of the two connections.
    // Waits until that is over, so a case counts connections and log lines
    // of one link only.
    bool link_settled();
    // Quits a host; it must end cleanly (no fault, no leak, status 0).
    void stop(std::unique_ptr<DevhostPeer>& slot);

    // A 120 x 100 PNG whose quadrants are red, green, blue and white.
    std::string quadrant_png(const std::string& name);

    kelvane::test_support::TempDir dir_{"murmel-e2e"};
    bool private_network_ = false;
    std::unique_ptr<DevhostPeer> alice_;
    std::unique_ptr<DevhostPeer> bob_;
};

}  // namespace murmel_e2e
