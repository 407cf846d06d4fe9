// The real broadcast address, tried only where it cannot reach any real
// network: two network namespaces made for the test and joined by a veth pair,
// each with a default route over its end. Needs root; skipped otherwise.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "murmel/transport/support/namespace_pair.h"
#include "tests/murmel/transport/endpoint_process.h"
#include "tests/support/child_process.h"

namespace {

using murmel_test::EndpointProcess;
using murmel_test::json;
using murmel_test::node_id_of;
using murmel_testkit::NamespacePair;

// Matches one event line from an endpoint by its event name and the node id it carries, so a wait
// passes over events about other peers.
bool is_event(const json& e, const char* name, uint64_t node_id) {
    return e.value("event", "") == name && node_id_of(e) == node_id;
}

TEST(NamespaceDiscovery, RealBroadcastAddressFindsThePeerInTheOtherNamespace) {
    // Namespaces can only be created as root, so the test is skipped rather than failed for other
    // users.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to create network namespaces (ip netns)";
    NamespacePair pair;
    // A failed setup step is reported as a skip with the step that failed, since the host, not the
    // transport, lacks what the test needs.
    if (!pair.ok()) GTEST_SKIP() << "cannot set up network namespaces: " << pair.failed_step();

    // No override: inside the namespaces announces go to 255.255.255.255.
    const std::vector<kelvane::test_support::EnvChange> real_broadcast = {{"KELVANE_MURMEL_BROADCAST", std::nullopt}};
    // Both endpoints use the same discovery port; each runs in its own namespace, so they do not
    // collide, and one side's announces arrive at the other's listener.
    const std::vector<std::string> common = {"--discovery-port",       "43890",         "--auto-connect",
                                             "--allow-real-broadcast", "--max-seconds", "30"};
    auto args = [&](const char* name) {
        std::vector<std::string> a = {"--name", name};
        a.insert(a.end(), common.begin(), common.end());
        return a;
    };
    // Each endpoint runs through its own namespace's prefix, index 0 for alice and 1 for bob.
    EndpointProcess alice(args("alice"), pair.exec_prefix(0), real_broadcast);
    EndpointProcess bob(args("bob"), pair.exec_prefix(1), real_broadcast);
    auto alice_ready = alice.wait_for_event("ready");
    auto bob_ready = bob.wait_for_event("ready");
    ASSERT_TRUE(alice_ready && bob_ready) << "an endpoint did not start";
    const uint64_t alice_id = node_id_of(*alice_ready);
    const uint64_t bob_id = node_id_of(*bob_ready);

    // Both sides must first see the other through discovery before they connect.
    auto bob_at_alice = alice.wait_for([&](const json& e) { return is_event(e, "peer_seen", bob_id); });
    auto alice_at_bob = bob.wait_for([&](const json& e) { return is_event(e, "peer_seen", alice_id); });
    ASSERT_TRUE(bob_at_alice && alice_at_bob);
    EXPECT_EQ((*bob_at_alice)["ip"], "10.213.7.2");
    EXPECT_EQ((*alice_at_bob)["ip"], "10.213.7.1");
    EXPECT_EQ((*bob_at_alice)["name"], "bob");

    auto at_alice = alice.wait_for([&](const json& e) { return is_event(e, "established", bob_id); });
    auto at_bob = bob.wait_for([&](const json& e) { return is_event(e, "established", alice_id); });
    ASSERT_TRUE(at_alice && at_bob);
    // Each side's established peer shows the fingerprint the other reported when ready, so the
    // handshake reached the right identity.
    EXPECT_EQ((*at_alice)["fingerprint"], (*bob_ready)["fingerprint"]);
    EXPECT_EQ((*at_bob)["fingerprint"], (*alice_ready)["fingerprint"]);

    // Both endpoints are asked to quit and must exit with status 0.
    alice.command("quit");
    bob.command("quit");
    EXPECT_EQ(alice.wait_exit(5000), 0);
    EXPECT_EQ(bob.wait_exit(5000), 0);
}

}  // namespace
