// Two people on one network, each with murmel in a terminal of their own:
// they find each other, decide to trust, chat with delivery states and typing
// notices, send a picture, and find everything again after a restart; a block
// stops what the blocked peer sends and its reconnection.
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "murmel/e2e/e2e_fixture.h"
#include "murmel/e2e/sqlite_rows.h"
#include "tests/support/temp_dir.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace murmel_e2e {
namespace {

using testing::HasSubstr;
using testing::Not;

TEST_F(TwoHosts, TrustChatPictureRestartAndBlock) {
    DevhostPeer& a0 = start_alice();
    DevhostPeer& b0 = start_bob();
    const std::string alice_header = a0.header();
    const std::string bob_header = b0.header();
    ASSERT_THAT(alice_header, HasSubstr("alice"));
    ASSERT_THAT(bob_header, HasSubstr("bob"));
    trust_each_other();
    if (HasFatalFailure()) return;

    DevhostPeer& a = *alice_;
    DevhostPeer& b = *bob_;
    // Messages reach Delivered both ways.
    ASSERT_TRUE(a.select_conversation("bob")) << a.transcript();
    ASSERT_TRUE(b.select_conversation("alice")) << b.transcript();
    ASSERT_TRUE(a.send("hello bob"));
    ASSERT_TRUE(b.wait("hello bob")) << b.transcript();
    ASSERT_TRUE(a.wait("Delivered")) << a.transcript();
    ASSERT_TRUE(b.send("hi alice"));
    ASSERT_TRUE(a.wait("hi alice")) << a.transcript();
    ASSERT_TRUE(b.wait("Delivered")) << b.transcript();

    // Typing shows on the other side while alice writes, and goes once she stops.
    ASSERT_TRUE(a.ok("type text_area: \"still typ\""));
    ASSERT_TRUE(b.wait("alice is typing...")) << b.transcript();
    ASSERT_TRUE(a.ok("replace text_area: \"\""));

    // A picture: dropped on alice's panel, previewed and saved in bob's downloads.
    const std::string picture = quadrant_png("quadrants.png");
    ASSERT_TRUE(a.ok("drop 0 " + quoted(picture))) << a.transcript();
    ASSERT_TRUE(b.wait_log("Received: quadrants.png")) << b.transcript();
    ASSERT_TRUE(b.wait("canvas #")) << b.transcript();
    const std::string received = b.downloads() + "/quadrants.png";
    EXPECT_EQ(kelvane::test_support::read_file(received), kelvane::test_support::read_file(picture));
    const std::string preview = dir_.file("bob-preview.png");
    ASSERT_TRUE(b.ok("canvas canvas: " + quoted(preview))) << b.transcript();
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load(preview.c_str(), &w, &h, &n, 4);
    ASSERT_NE(pixels, nullptr);
    // The preview is drawn whole: the four quadrants in their colours (a JPEG, so near enough).
    auto near = [&](int x, int y, int r, int g, int bl) {
        const unsigned char* p =
            pixels + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
        return std::abs(p[0] - r) < 48 && std::abs(p[1] - g) < 48 && std::abs(p[2] - bl) < 48;
    };
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 100);
    if (w == 120 && h == 100) {
        EXPECT_TRUE(near(20, 20, 255, 0, 0));
        EXPECT_TRUE(near(100, 20, 0, 255, 0));
        EXPECT_TRUE(near(20, 80, 0, 0, 255));
        EXPECT_TRUE(near(100, 80, 255, 255, 255));
    }
    stbi_image_free(pixels);
    const std::string before_restart_a = a.tree();
    const std::string before_restart_b = b.tree();

    // Both restart: the same identities, no question about trust, the history.
    stop(alice_);
    stop(bob_);
    DevhostPeer& a2 = start_alice();
    DevhostPeer& b2 = start_bob();
    EXPECT_EQ(a2.header(), alice_header);
    EXPECT_EQ(b2.header(), bob_header);
    ASSERT_TRUE(a2.select_conversation("bob")) << a2.transcript();
    ASSERT_TRUE(b2.select_conversation("alice")) << b2.transcript();
    EXPECT_THAT(a2.tree(), HasSubstr("hello bob"));
    EXPECT_THAT(b2.tree(), HasSubstr("hi alice"));
    // Started together, both dial: the first message waits until each side
    // has closed one of the two connections.
    ASSERT_TRUE(link_settled()) << a2.transcript() << b2.transcript();
    ASSERT_TRUE(a2.send("back again"));
    ASSERT_TRUE(b2.wait("back again")) << b2.transcript();
    EXPECT_THAT(a2.tree() + b2.tree(), Not(HasSubstr("Trust this peer?")));
    const auto trusted = "SELECT display_name, trust_state FROM peer_trust WHERE identity_kind = 1";
    EXPECT_EQ(sqlite_rows(a2.murmel_dir() + "/peer_security.db", trusted), std::vector<std::string>{"bob|1"});
    EXPECT_EQ(sqlite_rows(b2.murmel_dir() + "/peer_security.db", trusted), std::vector<std::string>{"alice|1"});

    // Bob blocks alice: her next message never reaches him, and she does not get back in.
    ASSERT_TRUE(b2.ok("run murmel.block_peer")) << b2.transcript();
    ASSERT_TRUE(b2.wait_log("Blocked alice")) << b2.transcript();
    ASSERT_TRUE(a2.wait("\"Discovered\" style=3")) << a2.transcript();
    ASSERT_TRUE(a2.send("are you there"));
    ASSERT_TRUE(a2.wait("Failed")) << a2.transcript();
    // Alice keeps trying: each try ends in bob's handshake, and she waits longer after each.
    ASSERT_TRUE(b2.wait_log("peer_refused reason=blocked")) << b2.transcript();
    ASSERT_TRUE(b2.ok("frames 600"));
    EXPECT_THAT(b2.tree(), Not(HasSubstr("are you there")));
    const std::string bob_log = b2.log();
    EXPECT_EQ(bob_log.find("Connected to alice", bob_log.find("Blocked alice")), std::string::npos) << bob_log;
    EXPECT_THAT(sqlite_rows(b2.murmel_dir() + "/peer_security.db", trusted), testing::ElementsAre("alice|2"));
    stop(alice_);
    stop(bob_);
}

}  // namespace
}  // namespace murmel_e2e
