// LAN discovery over loopback: announces sent to the loopback broadcast
// address, datagrams of every shape sent straight at the discovery socket.
// Each test has a port of its own, since every socket bound to a port hears
// the broadcasts sent to it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "murmel/protocol/json_fields.h"
#include "murmel/protocol/peer_names.h"
#include "murmel/transport/discovery/announce.h"
#include "murmel/transport/discovery/broadcast_address.h"
#include "murmel/transport/discovery/lan_discovery.h"
#include "murmel/transport/net/ipv4.h"
#include "murmel/transport/net/udp_socket.h"
#include "murmel/transport/support/wire_socket.h"
#include "tests/support/held_ports.h"

namespace {

namespace murmel = kelvane::plugin::murmel;
namespace net = kelvane::plugin::murmel::net;
using murmel::Announce;
using murmel::ChatRuntimeConfig;
using murmel::DiscoveryLimits;
using murmel::LanDiscovery;

constexpr uint64_t kOwnId = 1000;

// Each test's discovery sockets share a port of the test's own (`held`), so
// that nothing else on the machine sends to them.

ChatRuntimeConfig own_config() {
    ChatRuntimeConfig config;
    config.username = "self";
    config.node_id = kOwnId;
    return config;
}

std::string announce_text(uint64_t node_id, const std::string& name = "peer", int tcp_port = 5000) {
    return "{\"caps\":7,\"magic\":\"KM\",\"name\":\"" + name + "\",\"node_id\":" + std::to_string(node_id) +
           ",\"tcp_port\":" + std::to_string(tcp_port) + ",\"v\":1}";
}

class Sender {
public:
    Sender() : socket_(net::udp_open_broadcast(0)) {}
    // Sending from another loopback address than 127.0.0.1.
    explicit Sender(const std::string& from) : socket_(murmel_testkit::udp_socket_from(from)) {
        EXPECT_TRUE(socket_.valid());
    }
    void to(uint16_t port, const std::string& text) {
        ASSERT_TRUE(net::udp_send_to(socket_, *net::parse_ipv4("127.0.0.1"), port, text.data(), text.size()));
    }

private:
    net::SocketHandle socket_;
};

class Discovery : public testing::Test {
protected:
    void SetUp() override {
        // Never the real broadcast address from this machine's own network.
        const char* target = std::getenv(murmel::kBroadcastAddressVariable);
        ASSERT_NE(target, nullptr);
        ASSERT_STREQ(target, "127.255.255.255");
    }
};

// ---- the announce reader, datagram by datagram ----

struct ParseCase {
    const char* name;
    std::string text;
    bool valid;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class AnnounceParse : public testing::TestWithParam<ParseCase> {};

TEST_P(AnnounceParse, AcceptsOnlyWellTypedAnnouncesWithTheMagic) {
    Announce announce;
    EXPECT_EQ(murmel::parse_announce(GetParam().text, announce), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnnounceParse,
    testing::Values(
        ParseCase{"valid", announce_text(5), true},
        ParseCase{"any_version", R"({"magic":"KM","node_id":5,"v":2})", true},
        ParseCase{"unknown_keys_ignored", R"({"magic":"KM","node_id":5,"extra":[1,2]})", true},
        ParseCase{"not_json", "KM hello", false}, ParseCase{"empty", "", false},
        ParseCase{"json_array", R"([{"magic":"KM","node_id":5}])", false}, ParseCase{"json_string", R"("KM")", false},
        ParseCase{"wrong_magic", R"({"magic":"KX","node_id":5})", false},
        ParseCase{"no_magic", R"({"node_id":5})", false},
        ParseCase{"numeric_magic", R"({"magic":75,"node_id":5})", false},
        ParseCase{"node_id_as_text", R"({"magic":"KM","node_id":"5"})", false},
        ParseCase{"negative_node_id", R"({"magic":"KM","node_id":-5})", false},
        ParseCase{"fractional_node_id", R"({"magic":"KM","node_id":5.5})", false},
        ParseCase{"port_out_of_range", R"({"magic":"KM","node_id":5,"tcp_port":65536})", false},
        ParseCase{"name_as_number", R"({"magic":"KM","node_id":5,"name":7})", false},
        ParseCase{"caps_as_bool", R"({"magic":"KM","node_id":5,"caps":true})", false},
        ParseCase{"fp_as_object", R"({"magic":"KM","node_id":5,"fp":{}})", false},
        ParseCase{"fp_short_form", R"({"magic":"KM","node_id":5,"fp":"0a:1b:2c:3d:4e:5f:60:7f"})", true},
        ParseCase{
            "fp_full_form",
            R"({"magic":"KM","node_id":5,"fp":"0a:1b:2c:3d:4e:5f:60:7f:0a:1b:2c:3d:4e:5f:60:7f:0a:1b:2c:3d:4e:5f:60:7f:0a:1b:2c:3d:4e:5f:60:7f"})",
            false},
        ParseCase{"fp_upper_case", R"({"magic":"KM","node_id":5,"fp":"0A:1B:2C:3D:4E:5F:60:7F"})", false},
        ParseCase{"fp_no_colons", R"({"magic":"KM","node_id":5,"fp":"0a1b2c3d4e5f607f0a1b2c3"})", false},
        ParseCase{"fp_with_escape", R"({"magic":"KM","node_id":5,"fp":"[2J"})", false}),
    [](const testing::TestParamInfo<ParseCase>& param) { return std::string(param.param.name); });

TEST(AnnounceWriter, IsCompactWithSortedKeysAndFingerprintOnlyWhenKnown) {
    ChatRuntimeConfig config;
    config.username = "alice";
    config.node_id = 18446744073709551615ULL;
    EXPECT_EQ(murmel::build_announce(config, 4321),
              R"({"caps":31,"magic":"KM","name":"alice","node_id":18446744073709551615,"tcp_port":4321,"v":1})");
    config.fingerprint = "aa:bb:cc:dd:ee:ff:00:11";
    EXPECT_EQ(
        murmel::build_announce(config, 1),
        R"({"caps":31,"fp":"aa:bb:cc:dd:ee:ff:00:11","magic":"KM","name":"alice","node_id":18446744073709551615,"tcp_port":1,"v":1})");
}

TEST(DisplayNames, ControlCharactersAreRemoved) {
    EXPECT_EQ(murmel::clean_display_name("plain name"), "plain name");
    EXPECT_EQ(murmel::clean_display_name("a\nb\rc\td\x1b[31me\x7f"), "abcd[31me");
    // C1 controls and bytes that are not UTF-8 become U+FFFD.
    EXPECT_EQ(murmel::clean_display_name("c1\xc2\x85x\xc2\x9fy"), "c1\xef\xbf\xbdx\xef\xbf\xbdy");
    EXPECT_EQ(murmel::clean_display_name("raw\x9b"
                                         "2J"),
              "raw\xef\xbf\xbd"
              "2J");
    EXPECT_EQ(murmel::clean_display_name("over\xc0\xaflong"), "over\xef\xbf\xbd\xef\xbf\xbdlong");
    EXPECT_EQ(murmel::clean_display_name("sur\xed\xa0\x80x"), "sur\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdx");
    EXPECT_EQ(murmel::clean_display_name("cut\xe2\x80"), "cut\xef\xbf\xbd");  // one truncated sequence
    EXPECT_EQ(murmel::clean_display_name("Zo\xc3\xab \xe2\x80\xa2 \xc2\xa0ok"), "Zo\xc3\xab \xe2\x80\xa2 \xc2\xa0ok");
    EXPECT_EQ(murmel::clean_display_name(std::string("nul\0inside", 10)), "nulinside");
}

TEST(DisplayNames, BidirectionalOverridesAndIsolatesAreRemoved) {
    // "bank<U+202E>knab" would show as "bankbank".
    EXPECT_EQ(murmel::clean_display_name("bank\xE2\x80\xAEknab"), "bankknab");
    EXPECT_EQ(murmel::clean_display_name("a\xE2\x80\xAA"
                                         "b\xE2\x80\xAC"
                                         "c\xE2\x81\xA6"
                                         "d\xE2\x81\xA9"),
              "abcd");
    // Their neighbours stay: U+2029 and U+206A are no overrides.
    EXPECT_EQ(murmel::clean_display_name("x\xE2\x80\xA9y\xE2\x81\xAAz"), "x\xE2\x80\xA9y\xE2\x81\xAAz");
}

TEST(DisplayNames, AreCappedAt48BytesOnACharacterBoundary) {
    EXPECT_EQ(murmel::clean_display_name(std::string(60, 'n')), std::string(48, 'n'));
    // Byte 48 falls inside a two-byte character: 47 bytes are kept.
    EXPECT_EQ(murmel::clean_display_name(std::string(47, 'n') + "\xc3\xa9tail"), std::string(47, 'n'));
    // A long name costs no more than the cap, however long it is.
    EXPECT_EQ(murmel::clean_display_name(std::string(60000, 'x')).size(), 48u);
    // Removed control characters do not count.
    EXPECT_EQ(murmel::clean_display_name(std::string(40, '\n') + std::string(48, 'k')), std::string(48, 'k'));
}

// ---- datagrams at a live discovery socket ----

struct DatagramCase {
    const char* name;
    std::string text;
    bool stored;
};

TEST_F(Discovery, DatagramTable) {
    const kelvane::test_support::HeldUdpPort held;
    const std::string big_name(600, 'n');
    const std::string padded = announce_text(81) + std::string(512 - announce_text(81).size(), ' ');
    const std::string oversize = announce_text(82) + std::string(600, ' ');
    const std::vector<DatagramCase> cases = {
        {"not_json", "hello there", false},
        {"json_array", "[" + announce_text(71) + "]", false},
        {"wrong_magic", R"({"magic":"MK","node_id":72,"tcp_port":5000})", false},
        {"node_id_zero", announce_text(0), false},
        {"own_node_id", announce_text(kOwnId), false},
        {"node_id_as_text", R"({"magic":"KM","node_id":"73","tcp_port":5000})", false},
        {"port_as_text", R"({"magic":"KM","node_id":74,"tcp_port":"5000"})", false},
        {"name_as_array", R"({"magic":"KM","node_id":75,"name":["x"]})", false},
        {"oversize_whose_first_512_bytes_are_valid", oversize, false},
        {"oversize_long_name", announce_text(83, big_name), false},
        {"exactly_512_bytes", padded, true},
        {"valid", announce_text(84), true},
    };
    ASSERT_EQ(padded.size(), 512u);

    LanDiscovery discovery;
    ASSERT_TRUE(discovery.open(held.port()));
    Sender sender;
    const auto config = own_config();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sender.to(held.port(), c.text);
        discovery.tick(0.01, config, 1);
    }
    std::vector<uint64_t> stored;
    for (const auto& [id, peer] : discovery.peers()) stored.push_back(id);
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<uint64_t>{81, 84}));
    ASSERT_NE(discovery.find(84), nullptr);
    EXPECT_EQ(discovery.find(84)->ip, "127.0.0.1");
    EXPECT_EQ(discovery.find(84)->tcp_port, 5000);
    EXPECT_EQ(discovery.find(84)->caps, 7u);
}

// Each from a port of its own, as hosts sharing one IP announce.
TEST_F(Discovery, AtMostTheBoundOfDatagramsIsReadPerTick) {
    const kelvane::test_support::HeldUdpPort held;
    const int bound = DiscoveryLimits{}.datagrams_per_tick;
    LanDiscovery discovery;
    ASSERT_TRUE(discovery.open(held.port()));
    Sender sender;
    for (int id = 1; id <= bound + 1; ++id) {
        sender.to(held.port(), announce_text(static_cast<uint64_t>(id), "peer", 5000 + id));
    }
    const auto config = own_config();
    discovery.tick(0.1, config, 1);
    EXPECT_EQ(discovery.peers().size(), static_cast<size_t>(bound));
    discovery.tick(0.1, config, 1);
    EXPECT_EQ(discovery.peers().size(), static_cast<size_t>(bound) + 1);
}

TEST_F(Discovery, RejectedDatagramsCountTowardsTheBound) {
    const kelvane::test_support::HeldUdpPort held;
    LanDiscovery discovery;
    ASSERT_TRUE(discovery.open(held.port()));
    Sender sender;
    for (int i = 0; i < DiscoveryLimits{}.datagrams_per_tick; ++i) sender.to(held.port(), "not json");
    sender.to(held.port(), announce_text(9));
    const auto config = own_config();
    discovery.tick(0.1, config, 1);
    EXPECT_FALSE(discovery.contains(9));
    discovery.tick(0.1, config, 1);
    EXPECT_TRUE(discovery.contains(9));
}

TEST_F(Discovery, EntriesExpireJustOverEightSecondsAfterTheirLastAnnounce) {
    const kelvane::test_support::HeldUdpPort held;
    LanDiscovery discovery;
    ASSERT_TRUE(discovery.open(held.port()));
    Sender sender;
    const auto config = own_config();
    sender.to(held.port(), announce_text(7));
    discovery.tick(0.5, config, 1);  // read at elapsed 0.5
    ASSERT_TRUE(discovery.contains(7));
    EXPECT_EQ(discovery.find(7)->last_seen, 0.5);
    discovery.tick(8.0, config, 1);  // exactly 8.0 s old: kept
    EXPECT_TRUE(discovery.contains(7));
    discovery.tick(0.001, config, 1);  // just over: dropped
    EXPECT_FALSE(discovery.contains(7));
    // Its next announce brings it back.
    sender.to(held.port(), announce_text(7));
    discovery.tick(0.001, config, 1);
    EXPECT_TRUE(discovery.contains(7));
}

TEST_F(Discovery, SecondAnnounceReplacesTheEntryAndNamesAreCleaned) {
    const kelvane::test_support::HeldUdpPort held;
    LanDiscovery discovery;
    ASSERT_TRUE(discovery.open(held.port()));
    Sender sender;
    const auto config = own_config();
    sender.to(held.port(),
              R"({"caps":7,"fp":"01:02:03:04:05:06:07:08","magic":"KM","name":"first","node_id":12,"tcp_port":100})");
    discovery.tick(0.25, config, 1);
    sender.to(held.port(), R"({"caps":3,"magic":"KM","name":"sec\u001b]0;x\u0007ond\n","node_id":12,"tcp_port":200})");
    discovery.tick(0.25, config, 1);
    const auto* peer = discovery.find(12);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->name, "sec]0;xond");
    EXPECT_EQ(peer->tcp_port, 200);
    EXPECT_EQ(peer->caps, 3u);
    EXPECT_EQ(peer->fp, "");
    EXPECT_EQ(peer->last_seen, 0.5);

    auto list = discovery.snapshot();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].node_id, 12u);
    EXPECT_EQ(list[0].display_name, "sec]0;xond");
    EXPECT_EQ(list[0].address, "127.0.0.1");
    EXPECT_EQ(list[0].link_state, murmel::kLinkDiscovered);
    EXPECT_EQ(list[0].identity_state, 1);
    EXPECT_EQ(list[0].has_fingerprint, 0);
    EXPECT_EQ(list[0].trust_badge, 0);
    EXPECT_TRUE(list[0].verified_fingerprint.empty());
}

TEST_F(Discovery, TheTableIsBounded) {
    const kelvane::test_support::HeldUdpPort held;
    DiscoveryLimits limits;
    limits.max_peers = 3;
    LanDiscovery discovery(limits);
    ASSERT_TRUE(discovery.open(held.port()));
    Sender sender;
    const auto config = own_config();
    for (uint64_t id = 1; id <= 6; ++id) sender.to(held.port(), announce_text(id, "n" + std::to_string(id)));
    discovery.tick(0.1, config, 1);
    EXPECT_EQ(discovery.peers().size(), 3u);
    // Known peers still refresh while the table is full.
    const auto* first = &discovery.peers().begin()->second;
    const uint64_t known = first->node_id;
    sender.to(held.port(), announce_text(known, "renamed"));
    discovery.tick(0.1, config, 1);
    EXPECT_EQ(discovery.find(known)->name, "renamed");
    EXPECT_EQ(discovery.peers().size(), 3u);
}

// Someone who invents a node id for each announce from one address, an IP
// and the port it announces there, holds a few entries; another host on the
// same IP, at a port of its own, has its own.
TEST_F(Discovery, OneAddressHoldsAFewEntriesWhateverNodeIdsItAnnounces) {
    const kelvane::test_support::HeldUdpPort held;
    const size_t few = DiscoveryLimits{}.max_peers_per_address;
    LanDiscovery discovery;
    ASSERT_TRUE(discovery.open(held.port()));
    Sender sender;
    const auto config = own_config();
    for (uint64_t id = 1; id <= 20; ++id) sender.to(held.port(), announce_text(id, "n", 5000));
    discovery.tick(0.1, config, 1);
    EXPECT_EQ(discovery.peers().size(), few);
    sender.to(held.port(), announce_text(100, "other", 5001));
    discovery.tick(0.1, config, 1);
    EXPECT_TRUE(discovery.contains(100));
    // Those it holds still refresh; a new one waits for one of them to expire.
    sender.to(held.port(), announce_text(1, "renamed", 5000));
    sender.to(held.port(), announce_text(21, "n", 5000));
    discovery.tick(0.1, config, 1);
    EXPECT_EQ(discovery.find(1)->name, "renamed");
    EXPECT_FALSE(discovery.contains(21));
}

// Keeps the node ids it is given, as a verified session or trust does.
class KeepingSome final : public murmel::KeptPeers {
public:
    explicit KeepingSome(std::vector<uint64_t> ids) : ids_(std::move(ids)) {}
    bool kept(uint64_t node_id) const override { return std::find(ids_.begin(), ids_.end(), node_id) != ids_.end(); }

private:
    std::vector<uint64_t> ids_;
};

// A table full of one IP's entries (a port for each) takes a newcomer from
// another IP in place of that IP's oldest entry; entries kept for a verified
// session or trust are never pushed out, nor counted.
TEST_F(Discovery, AFullTableMakesRoomForAnotherAddressButNeverPushesOutKeptPeers) {
    const kelvane::test_support::HeldUdpPort held;
    DiscoveryLimits limits;
    limits.max_peers = 8;
    const KeepingSome keeping({1, 2});
    LanDiscovery discovery(limits, &keeping);
    ASSERT_TRUE(discovery.open(held.port()));
    Sender flood("127.0.0.2");
    Sender real;
    const auto config = own_config();
    for (uint64_t id = 1; id <= 12; ++id) {
        flood.to(held.port(), announce_text(id, "n", static_cast<int>(5000 + id)));
        discovery.tick(0.01, config, 1);
    }
    ASSERT_EQ(discovery.peers().size(), 8u);
    real.to(held.port(), announce_text(100, "real", 6000));
    discovery.tick(0.01, config, 1);
    EXPECT_TRUE(discovery.contains(100));
    EXPECT_EQ(discovery.peers().size(), 8u);
    // The oldest of the flood's that was not kept gave way.
    EXPECT_TRUE(discovery.contains(1));
    EXPECT_TRUE(discovery.contains(2));
    EXPECT_FALSE(discovery.contains(3));
    // The flood cannot take the place back from the newcomer's IP.
    for (uint64_t id = 13; id <= 20; ++id) {
        flood.to(held.port(), announce_text(id, "n", static_cast<int>(5000 + id)));
        discovery.tick(0.01, config, 1);
    }
    EXPECT_TRUE(discovery.contains(100));
    EXPECT_TRUE(discovery.contains(1));
    EXPECT_TRUE(discovery.contains(2));
}

// Our own announce, as another socket on the port hears it.
TEST_F(Discovery, FirstAnnounceLeavesOnTheFourthHalfSecondTick) {
    const kelvane::test_support::HeldUdpPort held;
    LanDiscovery discovery;
    ASSERT_TRUE(discovery.open(held.port()));
    net::SocketHandle listener = net::udp_open_broadcast(held.port());
    ASSERT_TRUE(listener.valid());
    auto config = own_config();
    config.username = "alice";
    config.fingerprint = "aa:bb:cc:dd:ee:ff:00:11";
    char buffer[1024];
    for (int tick = 1; tick <= 3; ++tick) {
        discovery.tick(0.5, config, 4242);
        EXPECT_EQ(net::udp_receive(listener, buffer, sizeof buffer).status, net::DatagramStatus::none) << tick;
    }
    discovery.tick(0.5, config, 4242);
    net::Datagram datagram;
    for (int i = 0; i < 200 && datagram.status == net::DatagramStatus::none; ++i) {
        datagram = net::udp_receive(listener, buffer, sizeof buffer);
    }
    ASSERT_EQ(datagram.status, net::DatagramStatus::received);
    EXPECT_EQ(
        std::string(buffer, datagram.length),
        R"({"caps":31,"fp":"aa:bb:cc:dd:ee:ff:00:11","magic":"KM","name":"alice","node_id":1000,"tcp_port":4242,"v":1})");
    // The announcer ignores its own announce.
    discovery.tick(0.01, config, 4242);
    EXPECT_TRUE(discovery.peers().empty());
}

TEST_F(Discovery, TwoNodesOnOnePortFindEachOther) {
    const kelvane::test_support::HeldUdpPort held;
    LanDiscovery a;
    LanDiscovery b;
    ASSERT_TRUE(a.open(held.port()));
    ASSERT_TRUE(b.open(held.port()));
    auto config_a = own_config();
    config_a.username = "a";
    config_a.node_id = 501;
    auto config_b = own_config();
    config_b.username = "b";
    config_b.node_id = 502;
    for (int i = 0; i < 100 && !(a.contains(502) && b.contains(501)); ++i) {
        a.tick(0.5, config_a, 1111);
        b.tick(0.5, config_b, 2222);
    }
    ASSERT_TRUE(a.contains(502));
    ASSERT_TRUE(b.contains(501));
    EXPECT_EQ(a.find(502)->tcp_port, 2222);
    EXPECT_EQ(a.find(502)->name, "b");
    EXPECT_EQ(b.find(501)->tcp_port, 1111);
}

TEST_F(Discovery, AnnounceLongerThan512BytesIsNotSent) {
    const kelvane::test_support::HeldUdpPort held;
    LanDiscovery discovery;
    ASSERT_TRUE(discovery.open(held.port()));
    net::SocketHandle listener = net::udp_open_broadcast(held.port());
    auto config = own_config();
    config.username = std::string(480, 'x');
    char buffer[1024];
    for (int tick = 0; tick < 5; ++tick) discovery.tick(0.5, config, 1);
    EXPECT_EQ(net::udp_receive(listener, buffer, sizeof buffer).status, net::DatagramStatus::none);
}

TEST_F(Discovery, ClosedDiscoveryStillAgesItsTable) {
    const kelvane::test_support::HeldUdpPort held;
    LanDiscovery discovery;
    ASSERT_TRUE(discovery.open(held.port()));
    Sender sender;
    sender.to(held.port(), announce_text(3));
    const auto config = own_config();
    discovery.tick(0.1, config, 1);
    ASSERT_TRUE(discovery.contains(3));
    discovery.close();
    EXPECT_FALSE(discovery.is_open());
    EXPECT_TRUE(discovery.peers().empty());
    EXPECT_EQ(discovery.elapsed(), 0.0);
    discovery.tick(1.0, config, 1);
    EXPECT_EQ(discovery.elapsed(), 1.0);
}

TEST(BroadcastAddress, EnvironmentChoosesWhereAnnouncesGo) {
    const std::string saved = std::getenv(murmel::kBroadcastAddressVariable);
    const uint32_t limited = net::parse_ipv4("255.255.255.255").value();
    struct Case {
        const char* value;  // null: unset
        uint32_t expected;
        const char* warning;  // empty: none
    };
    const Case cases[] = {
        {nullptr, limited, ""},
        {"", limited, ""},
        {"127.255.255.255", net::parse_ipv4("127.255.255.255").value(), ""},
        {"10.1.2.255", net::parse_ipv4("10.1.2.255").value(), ""},
        // Only the choice is looked at: nothing here sends to the limited broadcast address.
        {"notanip", limited,
         "KELVANE_MURMEL_BROADCAST is \"notanip\", which is not an IPv4 address; announcing to 255.255.255.255"},
        {"127.255.255", limited,
         "KELVANE_MURMEL_BROADCAST is \"127.255.255\", which is not an IPv4 address; announcing to 255.255.255.255"},
        {" 127.0.0.1", limited,
         "KELVANE_MURMEL_BROADCAST is \" 127.0.0.1\", which is not an IPv4 address; announcing to 255.255.255.255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value) {
            setenv(murmel::kBroadcastAddressVariable, c.value, 1);
        } else {
            unsetenv(murmel::kBroadcastAddressVariable);
        }
        const murmel::AnnounceAddress chosen = murmel::announce_address_from_environment();
        EXPECT_EQ(chosen.address, c.expected);
        EXPECT_EQ(chosen.warning, c.warning);
    }
    setenv(murmel::kBroadcastAddressVariable, saved.c_str(), 1);
}

TEST_F(Discovery, UnusableOverrideAnnouncesToTheDefaultAddress) {
    const kelvane::test_support::HeldUdpPort held;
    setenv(murmel::kBroadcastAddressVariable, "broadcast please", 1);
    LanDiscovery discovery;
    const bool opened = discovery.open(held.port());
    setenv(murmel::kBroadcastAddressVariable, "127.255.255.255", 1);
    ASSERT_TRUE(opened);
    // Never ticked: a tick would send to the limited broadcast address from this machine.
    EXPECT_EQ(discovery.announce_address(), net::parse_ipv4(murmel::kDefaultBroadcastAddress));
}

}  // namespace
