/*
 * Implements the TwoHosts fixture. SetUp tries to enter a private network and falls back to
 * loopback. start replaces a peer slot with a new DevhostPeer and waits until its transport has
 * started, the panel is open and "Conversations" shows. trust_each_other, only_alice_trusts and
 * start_chatting chain the trust dialogs with link_settled. On failure, TearDown asks each host
 * for its log and prints the transcripts.
 */
#include "murmel/e2e/e2e_fixture.h"

#include <cstdio>
#include <vector>

#include "murmel/e2e/private_network.h"
#include "tests/murmel/support/quadrant_picture.h"
#include "tests/support/wait_until.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace murmel_e2e {

void TwoHosts::SetUp() {
    // An empty path means the temp folder was not made, so nothing later could work.
    ASSERT_FALSE(dir_.path().empty());
    std::string why;
    private_network_ = enter_private_network(&why);
    if (!private_network_) {
        // Still correct on the shared loopback; only other murmel instances
        // running at the same moment could show up as extra peers.
        std::printf("note: no private network (%s); using this machine's loopback\n", why.c_str());
    }
}

void TwoHosts::TearDown() {
    if (HasFailure()) {
        // The hosts' logs, while they still run, then everything said to them.
        for (auto* peer : {alice_.get(), bob_.get()}) {
            // run adds the log output to the transcript, so this call comes before the printing.
            // The 5 s limit keeps a stuck host from holding up teardown.
            if (peer != nullptr) peer->run("log", 5000);
        }
        if (alice_) std::printf("%s", alice_->transcript().c_str());
        if (bob_) std::printf("%s", bob_->transcript().c_str());
    }
}

PeerSetup TwoHosts::setup_for(const std::string& name) {
    PeerSetup setup;
    setup.name = name;
    setup.root = dir_.path() + "/" + name;
    return setup;
}

DevhostPeer& TwoHosts::start(std::unique_ptr<DevhostPeer>& slot, const std::string& name) {
    // The old peer's transcript is printed before reset destroys it. The old host ends before the
    // new one starts under the same root.
    if (slot) std::printf("%s", slot->transcript().c_str());
    slot.reset();
    slot = std::make_unique<DevhostPeer>(setup_for(name));
    DevhostPeer& peer = *slot;
    // Waits in order: the transport start in the log, then opening the panel, then "Conversations"
    // shown.
    EXPECT_TRUE(peer.wait_log("transport started OK")) << peer.transcript();
    EXPECT_TRUE(peer.ok("open murmel")) << peer.transcript();
    EXPECT_TRUE(peer.wait("Conversations")) << peer.transcript();
    return peer;
}

void TwoHosts::trust_each_other() {
    DevhostPeer& a = *alice_;
    DevhostPeer& b = *bob_;
    // Verified: the dialog asks only about a peer whose handshake proved its key.
    ASSERT_TRUE(a.wait("bob is connected. Trust this peer only if")) << a.transcript();
    ASSERT_TRUE(b.wait("alice is connected. Trust this peer only if")) << b.transcript();
    // The clicks happen only once both dialogs are shown.
    ASSERT_TRUE(a.ok("click button:Trust")) << a.transcript();
    ASSERT_TRUE(b.ok("click button:Trust")) << b.transcript();
    ASSERT_TRUE(a.wait_log("Trusted bob")) << a.transcript();
    ASSERT_TRUE(b.wait_log("Trusted alice")) << b.transcript();
    ASSERT_TRUE(link_settled()) << a.transcript() << b.transcript();
}

void TwoHosts::only_alice_trusts() {
    DevhostPeer& a = start_alice();
    DevhostPeer& b = start_bob();
    // Only alice clicks Trust, so bob's dialog stays open.
    ASSERT_TRUE(a.wait("bob is connected. Trust this peer only if")) << a.transcript();
    ASSERT_TRUE(b.wait("alice is connected. Trust this peer only if")) << b.transcript();
    ASSERT_TRUE(a.ok("click button:Trust")) << a.transcript();
    ASSERT_TRUE(a.wait_log("Trusted bob")) << a.transcript();
    ASSERT_TRUE(link_settled()) << a.transcript() << b.transcript();
    ASSERT_TRUE(a.select_conversation("bob")) << a.transcript();
}

void TwoHosts::start_chatting() {
    start_alice();
    start_bob();
    trust_each_other();
    // A failed ASSERT in trust_each_other returns only from that method, so this check stops the
    // chain here.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(alice_->select_conversation("bob")) << alice_->transcript();
    ASSERT_TRUE(bob_->select_conversation("alice")) << bob_->transcript();
}

bool TwoHosts::link_settled() {
    DevhostPeer& a = *alice_;
    DevhostPeer& b = *bob_;
    // Both panels must show Connected with style 3. Then each log is polled until it counts
    // exactly one open connection.
    const bool connected = a.wait("\"Connected\" style=3", 60) && b.wait("\"Connected\" style=3", 60);
    return connected &&
           kelvane::test_support::wait_until([&] { return a.open_connections() == 1 && b.open_connections() == 1; });
}

void TwoHosts::stop(std::unique_ptr<DevhostPeer>& slot) {
    ASSERT_TRUE(slot);
    // quit gives -1 when the host did not end in time, which fails this check.
    const int status = slot->quit();
    EXPECT_EQ(status, 0) << slot->transcript();
}

std::string TwoHosts::quadrant_png(const std::string& name) {
    const std::vector<uint8_t> rgba = murmel_test::quadrant_rgba();
    const std::string path = dir_.file(name);
    // stbi_write_png returns 0 on failure. The row stride is width * 4 bytes for four-channel
    // RGBA.
    EXPECT_NE(stbi_write_png(path.c_str(), murmel_test::kQuadrantWidth, murmel_test::kQuadrantHeight, 4, rgba.data(),
                             murmel_test::kQuadrantWidth * 4),
              0);
    return path;
}

}  // namespace murmel_e2e
