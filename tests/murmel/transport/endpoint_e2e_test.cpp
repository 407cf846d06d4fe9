// Two test endpoints as separate processes on this machine: they find each
// other through the loopback broadcast address, connect, verify each other's
// identity and exchange a frame.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/murmel/transport/endpoint_process.h"
#include "tests/support/held_ports.h"
#include "tests/support/temp_dir.h"

namespace {

using murmel_test::EndpointProcess;
using murmel_test::json;
using murmel_test::node_id_of;

// A discovery port of the test's own, as the endpoints' command line gives it.
struct DiscoveryPort {
    // held is declared before text, so the port is already held when its number is turned into the
    // text passed on the command line.
    kelvane::test_support::HeldUdpPort held;
    std::string text = std::to_string(held.port());
};

// The predicate used throughout: the event name must match and node_id_of must equal the expected
// node, where node_id_of gives 0 for a missing or non-unsigned node_id.
bool is_event(const json& e, const char* name, uint64_t node_id) {
    return e.value("event", "") == name && node_id_of(e) == node_id;
}

TEST(EndpointEndToEnd, TwoEndpointsDiscoverConnectAndExchangeFrames) {
    // Guards the whole test: discovery must go to the loopback broadcast address set in the
    // environment, never to the real network.
    ASSERT_STREQ(std::getenv("KELVANE_MURMEL_BROADCAST"), "127.255.255.255");
    const DiscoveryPort port;
    // Both endpoints share one held discovery port and dial on their own; --max-seconds caps each
    // run if the test stops driving it.
    EndpointProcess alice({"--name", "alice", "--discovery-port", port.text, "--auto-connect", "--max-seconds", "30"});
    EndpointProcess bob({"--name", "bob", "--discovery-port", port.text, "--auto-connect", "--max-seconds", "30"});
    auto alice_ready = alice.wait_for_event("ready");
    auto bob_ready = bob.wait_for_event("ready");
    ASSERT_TRUE(alice_ready && bob_ready);
    const uint64_t alice_id = node_id_of(*alice_ready);
    const uint64_t bob_id = node_id_of(*bob_ready);

    // The fingerprint in peer_seen is only the first 23 characters of the full fingerprint that
    // bob's ready event carries, so it is compared against that prefix.
    auto seen = alice.wait_for([&](const json& e) { return is_event(e, "peer_seen", bob_id); });
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["name"], "bob");
    EXPECT_EQ((*seen)["ip"], "127.0.0.1");
    EXPECT_EQ((*seen)["tcp_port"], (*bob_ready)["tcp_port"]);
    EXPECT_EQ((*seen)["fp"], (*bob_ready)["fingerprint"].get<std::string>().substr(0, 23));

    // Each side's established event must name the other node and carry the fingerprint the other
    // reported as its own.
    auto at_alice = alice.wait_for([&](const json& e) { return is_event(e, "established", bob_id); });
    auto at_bob = bob.wait_for([&](const json& e) { return is_event(e, "established", alice_id); });
    ASSERT_TRUE(at_alice && at_bob);
    EXPECT_EQ((*at_alice)["fingerprint"], (*bob_ready)["fingerprint"]);
    EXPECT_EQ((*at_bob)["fingerprint"], (*alice_ready)["fingerprint"]);
    EXPECT_EQ((*at_bob)["name"], "alice");

    // Both dialled, so a duplicate connection may still be dropped while the
    // first frame is under way: send until one arrives.
    std::optional<json> frame;
    // At most 20 sends with a 1000 ms wait each. wait_for checks events already collected before
    // reading new lines, so a frame from an earlier attempt that arrives late still ends the loop.
    for (int attempt = 0; attempt < 20 && !frame; ++attempt) {
        ASSERT_TRUE(alice.command("send " + std::to_string(bob_id) + " hello from alice"));
        frame = bob.wait_for([&](const json& e) { return is_event(e, "frame", alice_id); }, 1000);
    }
    ASSERT_TRUE(frame);
    EXPECT_EQ((*frame)["type"], 16);
    EXPECT_EQ((*frame)["payload"], "hello from alice");

    // After a clean quit alice prints an exit event and leaves with status 0; bob then reports the
    // session lost.
    ASSERT_TRUE(alice.command("quit"));
    EXPECT_TRUE(alice.wait_for_event("exit"));
    EXPECT_EQ(alice.wait_exit(5000), 0);
    auto lost = bob.wait_for([&](const json& e) { return is_event(e, "lost", alice_id); });
    EXPECT_TRUE(lost);
}

TEST(EndpointEndToEnd, SeedFileKeepsTheIdentityAcrossRuns) {
    const kelvane::test_support::TempDir dir("murmel-endpoint");
    const std::string seed_file = dir.file("seed");
    // Both start at 0, so the EXPECT_NE below also catches a ready event that carried no unsigned
    // node_id.
    uint64_t ids[2] = {0, 0};
    for (uint64_t& id : ids) {
        // Both runs use the same seed file and no discovery; the second run must report the same
        // node id as the first.
        EndpointProcess endpoint({"--no-discovery", "--seed-file", seed_file, "--max-seconds", "5"});
        auto ready = endpoint.wait_for_event("ready");
        ASSERT_TRUE(ready);
        id = node_id_of(*ready);
        endpoint.command("quit");
        EXPECT_EQ(endpoint.wait_exit(5000), 0);
    }
    EXPECT_NE(ids[0], 0u);
    EXPECT_EQ(ids[0], ids[1]);
    // The seed file must not be readable by the group.
    EXPECT_EQ(std::filesystem::status(seed_file).permissions() & std::filesystem::perms::group_read,
              std::filesystem::perms::none);
}

TEST(EndpointEndToEnd, RefusesTheRealBroadcastAddressInThisNetwork) {
    // Without the override the announce would go to 255.255.255.255 on the
    // machine's own network: the endpoint must stop before opening discovery.
    const DiscoveryPort port;
    // The environment change removes KELVANE_MURMEL_BROADCAST for this child, while
    // --allow-real-broadcast is passed.
    EndpointProcess endpoint({"--allow-real-broadcast", "--discovery-port", port.text, "--max-seconds", "5"}, {},
                             {{"KELVANE_MURMEL_BROADCAST", std::nullopt}});
    auto error = endpoint.wait_for_event("error");
    ASSERT_TRUE(error);
    EXPECT_NE((*error)["message"].get<std::string>().find("refusing to broadcast"), std::string::npos);
    // A refused start ends with status 2, and no ready event may have been printed before it.
    EXPECT_EQ(endpoint.wait_exit(5000), 2);
    EXPECT_FALSE(endpoint.wait_for_event("ready", 10));
}

TEST(EndpointEndToEnd, ConnectOnRequestWithoutDiscovery) {
    EndpointProcess server({"--no-discovery", "--name", "server", "--max-seconds", "20"});
    EndpointProcess client({"--no-discovery", "--name", "client", "--max-seconds", "20"});
    auto server_ready = server.wait_for_event("ready");
    auto client_ready = client.wait_for_event("ready");
    ASSERT_TRUE(server_ready && client_ready);
    const uint64_t server_id = node_id_of(*server_ready);
    // The connect command takes address, TCP port and expected node id, here the server's port and
    // id from its ready event.
    client.command("connect 127.0.0.1 " + std::to_string((*server_ready)["tcp_port"].get<int>()) + " " +
                   std::to_string(server_id));
    auto established = client.wait_for([&](const json& e) { return is_event(e, "established", server_id); });
    ASSERT_TRUE(established);
    EXPECT_EQ((*established)["fingerprint"], (*server_ready)["fingerprint"]);
    client.command("close " + std::to_string(server_id));
    auto closed = client.wait_for([&](const json& e) { return is_event(e, "closed", server_id); });
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["reason"], "requested");
    // Matches any closed event, whatever node id it names; only the reason is checked.
    auto remote = server.wait_for([&](const json& e) { return e.value("event", "") == "closed"; });
    ASSERT_TRUE(remote);
    EXPECT_EQ((*remote)["reason"], "remote_close");
}

// Two endpoints running the whole transport, each with its own stores: once
// they trust each other, chat reaches Delivered both ways and typing shows.
TEST(EndpointEndToEnd, TwoTransportsTrustEachOtherAndChat) {
    const kelvane::test_support::TempDir dir("murmel-endpoint");
    const DiscoveryPort port;
    EndpointProcess alice(
        {"--name", "alice", "--db-dir", dir.file("alice"), "--discovery-port", port.text, "--max-seconds", "40"});
    EndpointProcess bob(
        {"--name", "bob", "--db-dir", dir.file("bob"), "--discovery-port", port.text, "--max-seconds", "40"});
    auto alice_ready = alice.wait_for_event("ready");
    auto bob_ready = bob.wait_for_event("ready");
    ASSERT_TRUE(alice_ready && bob_ready);
    const uint64_t alice_id = node_id_of(*alice_ready);
    const uint64_t bob_id = node_id_of(*bob_ready);
    // Each side trusts the other by the full fingerprint from its ready event before anything is
    // sent.
    ASSERT_TRUE(alice.command("trust " + (*bob_ready)["fingerprint"].get<std::string>()));
    ASSERT_TRUE(bob.command("trust " + (*alice_ready)["fingerprint"].get<std::string>()));

    // Returns a predicate accepting only a peers report in which the given node appears with
    // link_state 2.
    auto connected = [](uint64_t node) {
        return [node](const json& e) {
            if (e.value("event", "") != "peers") return false;
            for (const auto& peer : e["peers"]) {
                if (node_id_of(peer) == node && peer.value("link_state", 0) == 2) return true;
            }
            return false;
        };
    };
    ASSERT_TRUE(alice.wait_for(connected(bob_id)));
    ASSERT_TRUE(bob.wait_for(connected(alice_id)));

    // A duplicate connection may still be dropped right after both dialled:
    // send until one message is delivered.
    std::optional<json> delivered;
    // Each attempt waits up to 2000 ms for a delivered report carrying the id returned in that
    // attempt's chat_sent event.
    for (int attempt = 0; attempt < 10 && !delivered; ++attempt) {
        ASSERT_TRUE(alice.command("chat " + std::to_string(bob_id) + " hello bob"));
        auto sent = alice.wait_for([&](const json& e) { return e.value("event", "") == "chat_sent"; });
        ASSERT_TRUE(sent);
        const uint64_t id = (*sent)["id"].get<uint64_t>();
        delivered = alice.wait_for(
            [&](const json& e) {
                return e.value("event", "") == "delivery" && e["id"].get<uint64_t>() == id &&
                       e.value("state", "") == "delivered";
            },
            2000);
        // Needed because wait_for scans collected events first: without clearing, the next attempt
        // would find this attempt's chat_sent again and wait on its old id.
        alice.forget_events();
    }
    ASSERT_TRUE(delivered);
    auto message = bob.wait_for([&](const json& e) { return is_event(e, "message", alice_id); });
    ASSERT_TRUE(message);
    EXPECT_EQ((*message)["text"], "hello bob");
    EXPECT_EQ((*message)["name"], "alice");

    ASSERT_TRUE(bob.command("chat " + std::to_string(alice_id) + " hello alice"));
    // Accepts any delivered report from bob; only one chat has been sent from bob at this point.
    EXPECT_TRUE(bob.wait_for(
        [](const json& e) { return e.value("event", "") == "delivery" && e.value("state", "") == "delivered"; }));
    auto reply = alice.wait_for([&](const json& e) { return is_event(e, "message", bob_id); });
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["text"], "hello alice");

    ASSERT_TRUE(bob.command("typing " + std::to_string(alice_id) + " start"));
    auto typing = alice.wait_for([&](const json& e) { return is_event(e, "typing", bob_id); });
    ASSERT_TRUE(typing);
    EXPECT_EQ((*typing)["active"], true);

    // A file from bob arrives whole in alice's blob store.
    std::string bytes(300000, '\0');
    // A pattern that repeats every 256 bytes, so a dropped or shifted chunk shows: byte 0 is 5,
    // byte 1 is 18, byte 20 is 265, which wraps to 9.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + 5);
    const std::string source = dir.write("photo.png", bytes);
    ASSERT_TRUE(bob.command("sendfile " + std::to_string(alice_id) + " " + source));
    auto sent = bob.wait_for([](const json& e) { return e.value("event", "") == "transfer_completed"; });
    auto received = alice.wait_for([](const json& e) { return e.value("event", "") == "transfer_completed"; });
    ASSERT_TRUE(sent && received);
    // The received file is read back from the path alice reports and compared byte for byte.
    EXPECT_EQ((*received)["status"], 2);
    EXPECT_TRUE(kelvane::test_support::read_file((*received)["path"].get<std::string>()) == bytes);
    // The 10 ms wait really checks the events already collected, so this passes only if some
    // transfer_progress came before.
    EXPECT_TRUE(alice.wait_for([](const json& e) { return e.value("event", "") == "transfer_progress"; }, 10));

    // Blocking ends the session and keeps it ended.
    ASSERT_TRUE(alice.command("block " + (*bob_ready)["fingerprint"].get<std::string>()));
    ASSERT_TRUE(bob.command("block " + (*alice_ready)["fingerprint"].get<std::string>()));
    ASSERT_TRUE(alice.command("disconnect " + std::to_string(bob_id)));
    auto closed = alice.wait_for([&](const json& e) { return is_event(e, "closed", bob_id); });
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["reason"], "trust_enforcement");
    ASSERT_TRUE(alice.command("quit"));
    ASSERT_TRUE(bob.command("quit"));
    EXPECT_EQ(alice.wait_exit(5000), 0);
    EXPECT_EQ(bob.wait_exit(5000), 0);
}

}  // namespace
