// Whole transports against each other on loopback, discovering each other
// over the loopback broadcast address: trust, chat with delivery states,
// typing, duplicates, and what untrusted, blocked and unreachable peers get.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <vector>

#include "murmel/protocol/channel.h"
#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/transport/net/ipv4.h"
#include "murmel/transport/net/tcp_socket.h"
#include "murmel/transport/net/udp_socket.h"
#include "murmel/transport/support/recording_manager.h"
#include "murmel/transport/support/session_inspection.h"
#include "murmel/transport/support/transport_node.h"
#include "tests/support/held_ports.h"

namespace {

using namespace murmel_testkit;
namespace murmel = kelvane::plugin::murmel;
namespace FrameType = kelvane::plugin::murmel::FrameType;

using Pair = NodePair;

TEST(LanTransport, ChatReachesDeliveredBothWaysAndTypingShowsAndClears) {
    Pair p;
    ASSERT_TRUE(p.connect_and_trust());
    const uint64_t to_bob = p.a.send_text(p.b, "hello bob");
    const uint64_t to_alice = p.b.send_text(p.a, "hello alice");
    EXPECT_EQ(p.a.record.states_of(to_bob), std::vector<int32_t>{murmel::kDeliverySent});
    ASSERT_TRUE(
        p.pump([&] { return p.a.record.states_of(to_bob).size() == 2 && p.b.record.states_of(to_alice).size() == 2; }));
    EXPECT_EQ(p.a.record.states_of(to_bob), (std::vector<int32_t>{murmel::kDeliverySent, murmel::kDeliveryDelivered}));
    EXPECT_EQ(p.b.record.states_of(to_alice),
              (std::vector<int32_t>{murmel::kDeliverySent, murmel::kDeliveryDelivered}));

    ASSERT_EQ(p.b.record.messages.size(), 1u);
    const murmel::ChatMessage& got = p.b.record.messages[0];
    EXPECT_EQ(got.id, to_bob);
    EXPECT_EQ(got.sender_node_id, p.a.node_id());
    EXPECT_EQ(got.sender_name, "alice");
    EXPECT_EQ(got.conversation_id, p.b.node_id());  // as the sender wrote it
    EXPECT_EQ(got.delivery_state, murmel::kDeliveryDelivered);
    EXPECT_EQ(text_of(got), "hello bob");
    ASSERT_EQ(p.a.record.messages.size(), 1u);
    EXPECT_EQ(text_of(p.a.record.messages[0]), "hello alice");

    p.a.transport->send_typing(murmel::TypingStarted{p.a.node_id(), p.b.node_id(), "alice"});
    ASSERT_TRUE(p.pump([&] { return !p.b.record.events.empty(); }));
    const auto* started = std::get_if<murmel::TypingStarted>(&p.b.record.events[0]);
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->node_id, p.a.node_id());
    EXPECT_EQ(started->conversation_id, p.a.node_id());
    EXPECT_EQ(started->display_name, "alice");
    p.a.transport->send_typing(murmel::TypingStopped{p.a.node_id(), p.b.node_id()});
    ASSERT_TRUE(p.pump([&] { return p.b.record.events.size() == 2; }));
    EXPECT_TRUE(std::holds_alternative<murmel::TypingStopped>(p.b.record.events[1]));

    // The peer list: self first, then the connected, verified peer.
    ASSERT_EQ(p.a.record.peers.size(), 2u);
    EXPECT_EQ(p.a.record.peers[0].link_state, murmel::kLinkSelf);
    EXPECT_EQ(p.a.record.peers[0].address, "local");
    EXPECT_EQ(p.a.record.peers[1].link_state, murmel::kLinkConnected);
    EXPECT_EQ(p.a.record.peers[1].verified_fingerprint, p.b.fingerprint());
    EXPECT_EQ(p.a.record.peers[1].identity_state, 3);
}

TEST(LanTransport, ADuplicateIdIsAcknowledgedButDeliveredOnce) {
    Pair p;
    ASSERT_TRUE(p.connect_and_trust());
    murmel::ChatMessage message;
    message.id = 0x1234567890ULL;
    message.conversation_id = p.b.node_id();
    message.created_at_ms = 1000;
    message.parts.emplace_back(murmel::TextPart{"once"});
    // The outcome is returned alone; the acknowledgement is reported.
    EXPECT_EQ(p.a.transport->send_chat_message(message), murmel::SendOutcome::sent);
    ASSERT_TRUE(p.pump([&] { return p.a.record.states_of(message.id).size() == 1; }));
    EXPECT_EQ(p.a.transport->send_chat_message(message), murmel::SendOutcome::sent);
    ASSERT_TRUE(p.pump([&] { return p.a.record.states_of(message.id).size() == 2; }));
    EXPECT_EQ(p.a.record.states_of(message.id).back(), murmel::kDeliveryDelivered);
    for (int i = 0; i < 20; ++i) p.pump([] { return false; }, 1);
    EXPECT_EQ(p.b.record.messages.size(), 1u);
    EXPECT_TRUE(p.b.transport->has_received(p.a.node_id(), message.id));
    // The same id from another sender is another message.
    EXPECT_FALSE(p.b.transport->has_received(p.b.node_id(), message.id));
}

TEST(LanTransport, MessagesToAnOfflinePeerOrBeforeStartFail) {
    Pair p;
    murmel::ChatMessage message;
    message.id = 77;
    message.conversation_id = p.b.node_id();
    // Before start: no callbacks yet.
    EXPECT_EQ(p.a.transport->send_chat_message(message), murmel::SendOutcome::not_connected);
    EXPECT_TRUE(p.a.record.reports.empty());
    ASSERT_TRUE(p.a.start());
    p.a.send_text(p.b, "nobody there");
    ASSERT_EQ(p.a.record.reports.size(), 1u);
    EXPECT_EQ(p.a.record.reports[0].delivery_state, murmel::kDeliveryFailed);
    p.a.transport->stop();
    p.a.transport->stop();
    p.a.send_text(p.b, "stopped");
    ASSERT_EQ(p.a.record.reports.size(), 2u);
    EXPECT_EQ(p.a.record.reports[1].delivery_state, murmel::kDeliveryFailed);
    ASSERT_FALSE(p.a.record.notices.empty());
    EXPECT_NE(text_of(p.a.record.notices[0]), "");
}

// A text to a peer that has gone is Failed at once, as with no connection at
// all, also while a socket from the address the peer announced itself from is
// open and has sent nothing: only a connection that is making its handshake
// may still carry it.
TEST(LanTransport, ASilentSocketFromAGonePeersAddressDoesNotKeepItsMessagesSent) {
    Pair p;
    ASSERT_TRUE(p.connect_and_trust());
    p.b.transport->stop();
    ASSERT_TRUE(p.pump([&] { return inspect(p.a.transport->sessions()).session_count() == 0; }));
    const murmel::DiscoveredPeer* gone = p.a.transport->discovery().find(p.b.node_id());
    ASSERT_NE(gone, nullptr) << "still listed as found";

    murmel::net::SocketHandle silent(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(silent.valid());
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ASSERT_EQ(::inet_pton(AF_INET, gone->ip.c_str(), &from.sin_addr), 1);
    ASSERT_EQ(::bind(silent.get(), reinterpret_cast<const sockaddr*>(&from), sizeof from), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(p.a.transport->open_ports().listening);
    ASSERT_EQ(::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr), 1);
    ASSERT_EQ(::connect(silent.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    ASSERT_TRUE(p.pump([&] { return inspect(p.a.transport->sessions()).pending_inbound() == 1; }));

    const uint64_t id = p.a.send_text(p.b, "are you there");
    EXPECT_EQ(p.a.last_outcome, murmel::SendOutcome::not_connected);
    EXPECT_EQ(p.a.record.states_of(id), std::vector<int32_t>{murmel::kDeliveryFailed});
}

// A port the transport cannot open is said with the system's reason and what
// the user can do; one taken for listening also fails the start.
TEST(LanTransport, PortsThatCannotBeOpenedAreSaidWithTheirReason) {
    struct Case {
        const char* name;
        bool udp_taken;
        bool tcp_taken;
    };
    for (const Case c : {Case{"discovery", true, false}, Case{"listener", false, true}, Case{"both", true, true}}) {
        SCOPED_TRACE(c.name);
        // Bound without SO_REUSEADDR, the UDP port cannot be shared; a TCP
        // port that is listened on cannot be bound again.
        murmel::net::SocketHandle udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in any{};
        any.sin_family = AF_INET;
        ASSERT_EQ(::bind(udp.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
        const murmel::net::SocketHandle tcp = murmel::net::tcp_listen(0, 1);
        ASSERT_TRUE(tcp.valid());
        kelvane::test_support::HeldUdpPort free_udp;
        murmel::LanTransportOptions options = options_on(c.udp_taken ? murmel::net::local_port(udp) : free_udp.port());
        options.listen_port = c.tcp_taken ? murmel::net::local_port(tcp) : 0;
        TransportNode node(0x11, "alice", options);

        EXPECT_EQ(node.start(), !c.tcp_taken);
        const std::vector<std::string> problems = node.transport->start_problems();
        ASSERT_EQ(problems.size(), static_cast<size_t>(c.udp_taken) + static_cast<size_t>(c.tcp_taken));
        if (c.udp_taken) {
            EXPECT_EQ(problems.front(), "Peers cannot find this device, nor it them: UDP port " +
                                            std::to_string(murmel::net::local_port(udp)) +
                                            " cannot be opened (bind: Address already in use). Close the program "
                                            "that holds the port, then start murmel again.");
        }
        if (c.tcp_taken) {
            EXPECT_EQ(problems.back(),
                      "No peer can connect: no TCP port can be opened for listening (bind: Address already in use). "
                      "Start murmel again once the system lets programs listen on the network.");
        }
    }
    // A start that opened both has nothing to say.
    NodePair p;
    ASSERT_TRUE(p.a.start());
    EXPECT_TRUE(p.a.transport->start_problems().empty());
}

// What a hand-over gave is the caller's: taking the reports again while
// going through them (a file sent from a report's handling takes what its
// start says) leaves the list whole, and the second take has only what came
// after it.
TEST(LanTransport, ReportsHandedOverStayWholeWhenTheyAreTakenAgain) {
    kelvane::test_support::HeldUdpPort discovery;
    TransportNode node(0x11, "alice", options_on(discovery.port()));
    ASSERT_TRUE(node.transport->start(node.config, [](const std::string&) {}));
    const uint64_t blob = node.blob_store.import_file(node.dir.write("notes.txt", "notes"));
    ASSERT_NE(blob, 0u);
    const uint64_t nobody = 0x5eed;

    const std::vector<murmel::TransportReport>& started = node.transport->take_reports();
    node.send_file(nobody, blob, false);
    ASSERT_EQ(started.size(), 2u);
    const auto* online = std::get_if<murmel::TransportNotice>(&started.front());
    ASSERT_NE(online, nullptr);
    EXPECT_EQ(online->text.rfind("Murmel online. Listening on TCP port ", 0), 0u);
    EXPECT_TRUE(std::holds_alternative<murmel::PeersListed>(started.back()));

    const std::vector<murmel::TransportReport>& ticked = node.transport->tick(0.02);
    node.send_file(nobody, blob, false);
    ASSERT_FALSE(ticked.empty());
    EXPECT_TRUE(std::holds_alternative<murmel::PeersListed>(ticked.back()));
    for (const murmel::TransportReport& report : ticked) {
        const auto* event = std::get_if<murmel::TransportEvent>(&report);
        EXPECT_TRUE(event == nullptr || !std::holds_alternative<murmel::TransferFailed>(*event));
    }
    // Each file's failure was taken by its own send, once.
    const std::vector<murmel::TransferFailed> failed = events_of<murmel::TransferFailed>(node);
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].reason, "peer_not_connected");
    EXPECT_EQ(failed[1].reason, "peer_not_connected");
}

TEST(LanTransport, AMessageTooLargeForOneFrameFailsAndTheSessionStays) {
    Pair p;
    ASSERT_TRUE(p.connect_and_trust());
    const uint64_t id = p.a.send_text(p.b, std::string(70000, 'x'));
    EXPECT_EQ(p.a.record.states_of(id), std::vector<int32_t>{murmel::kDeliveryFailed});
    EXPECT_EQ(p.a.last_outcome, murmel::SendOutcome::too_large);
    const uint64_t small = p.a.send_text(p.b, "still here");
    ASSERT_TRUE(p.pump([&] { return p.a.record.states_of(small).size() == 2; }));
    EXPECT_TRUE(p.a.established_with(p.b));
    ASSERT_EQ(p.b.record.messages.size(), 1u);
}

// The transport refuses exactly what a receiver would refuse: a chat payload
// that fills one sealed frame to its last byte goes and arrives.
TEST(LanTransport, AMessageThatJustFitsOneSealedFrameGoesAndOneByteMoreDoesNot) {
    Pair p;
    ASSERT_TRUE(p.connect_and_trust());
    auto message_of = [&](size_t length) {
        murmel::ChatMessage message;
        message.id = 0x4242;
        message.conversation_id = p.b.node_id();
        message.created_at_ms = 1700000000000;
        message.parts.emplace_back(murmel::TextPart{std::string(length, 'x')});
        return message;
    };
    auto payload_size = [&](const murmel::ChatMessage& message) {
        return murmel::build_chat_message(murmel::chat_payload_of(message)).size();
    };
    const size_t room = murmel::kMaxFramePayload - murmel::kEnvelopeOverhead;
    const size_t length = room - payload_size(message_of(0));
    ASSERT_EQ(payload_size(message_of(length)), room);
    EXPECT_FALSE(murmel::fits_sealed_frame(payload_size(message_of(length + 1))));
    EXPECT_EQ(p.a.transport->send_chat_message(message_of(length + 1)), murmel::SendOutcome::too_large);
    EXPECT_EQ(p.a.transport->send_chat_message(message_of(length)), murmel::SendOutcome::sent);
    ASSERT_TRUE(p.pump([&] { return p.b.record.messages.size() == 1; }));
    EXPECT_EQ(text_of(p.b.record.messages[0]).size(), length);
    EXPECT_TRUE(p.a.established_with(p.b));
}

TEST(LanTransport, ANameAnnouncedByAnyoneIsNotTheSendersName) {
    Pair p;
    ASSERT_TRUE(p.connect_and_trust());
    // Anyone on the network can announce bob's node id with another name.
    auto socket = murmel::net::udp_open_broadcast(0);
    const std::string forged = R"({"caps":7,"magic":"KM","name":"mallory","node_id":)" + std::to_string(p.b.node_id()) +
                               R"(,"tcp_port":1,"v":1})";
    // Broadcast, as an announce travels: every socket on the port hears it.
    auto forge = [&] {
        EXPECT_TRUE(murmel::net::udp_send_to(socket, *murmel::net::parse_ipv4("127.255.255.255"), p.discovery.port(),
                                             forged.data(), forged.size()));
    };
    ASSERT_TRUE(p.pump([&] {
        forge();
        const auto* peer = p.a.transport->discovery().find(p.b.node_id());
        return peer != nullptr && peer->name == "mallory";
    }));
    p.b.send_text(p.a, "it is me");
    ASSERT_TRUE(p.pump([&] {
        forge();
        return !p.a.record.messages.empty();
    }));
    EXPECT_EQ(p.a.record.messages[0].sender_name, "bob");

    // The peer list and the typing notices name him as his handshake did,
    // whatever the announces (or the notice itself) say.
    ASSERT_TRUE(p.pump([&] {
        forge();
        const auto* peer = p.a.transport->discovery().find(p.b.node_id());
        return peer != nullptr && peer->name == "mallory";
    }));
    const auto listed = std::find_if(p.a.record.peers.begin(), p.a.record.peers.end(),
                                     [&](const murmel::PeerInfo& peer) { return peer.node_id == p.b.node_id(); });
    ASSERT_NE(listed, p.a.record.peers.end());
    EXPECT_EQ(listed->link_state, murmel::kLinkConnected);
    EXPECT_EQ(listed->display_name, "bob");
    p.b.transport->send_typing(murmel::TypingStarted{p.b.node_id(), p.a.node_id(), "mallory"});
    ASSERT_TRUE(p.pump([&] { return !p.a.record.events.empty(); }));
    const auto* typing = std::get_if<murmel::TypingStarted>(&p.a.record.events.back());
    ASSERT_NE(typing, nullptr);
    EXPECT_EQ(typing->display_name, "bob");
    // A lost session is named the same way.
    p.a.transport->disconnect_peer(p.b.node_id());
    p.a.take_reports();
    ASSERT_FALSE(p.a.record.notices.empty());
    const auto* lost = std::get_if<murmel::NoticePart>(&p.a.record.notices.back().parts.at(0));
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->text, "Lost connection to bob.");
}

TEST(LanTransport, AttachmentNamesArriveCleanedLikeEveryNameFromAPeer) {
    Pair p;
    ASSERT_TRUE(p.connect_and_trust());
    murmel::ChatMessage message;
    message.id = 9;
    message.conversation_id = p.b.node_id();
    murmel::Attachment file;
    file.text = "invoice\xE2\x80\xAEtxt.exe";
    murmel::Attachment image;
    image.text =
        "csi\xC2\x9B"
        "2J\x1b.png";
    message.parts.emplace_back(murmel::FilePart{file});
    message.parts.emplace_back(murmel::ImagePart{image});
    message.parts.emplace_back(murmel::TextPart{"text\tstays"});
    EXPECT_EQ(p.a.transport->send_chat_message(message), murmel::SendOutcome::sent);
    ASSERT_TRUE(p.pump([&] { return !p.b.record.messages.empty(); }));
    const auto& parts = p.b.record.messages[0].parts;
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(std::get<murmel::FilePart>(parts[0]).attachment.text, "invoicetxt.exe");
    EXPECT_EQ(std::get<murmel::ImagePart>(parts[1]).attachment.text,
              "csi\xEF\xBF\xBD"
              "2J.png");
    EXPECT_EQ(std::get<murmel::TextPart>(parts[2]).text, "text\tstays");
}

TEST(LanTransport, ASystemKindFromAPeerArrivesAsANormalMessage) {
    Pair p;
    ASSERT_TRUE(p.connect_and_trust());
    murmel::ChatMessage message;
    message.id = 5;
    message.conversation_id = p.b.node_id();
    message.kind = murmel::kMessageSystem;
    message.parts.emplace_back(murmel::NoticePart{"Connected to your bank."});
    EXPECT_EQ(p.a.transport->send_chat_message(message), murmel::SendOutcome::sent);
    ASSERT_TRUE(p.pump([&] { return !p.b.record.messages.empty(); }));
    EXPECT_EQ(p.b.record.messages[0].kind, murmel::kMessageNormal);
    EXPECT_EQ(p.b.record.messages[0].sender_node_id, p.a.node_id());
}

// A third peer that is connected to alice: it neither receives what alice
// writes to bob nor can confirm it, and as an untrusted peer its chat is dropped.
TEST(LanTransport, AThirdPeerNeitherReceivesNorAcknowledgesAnothersMessage) {
    Pair p;
    ASSERT_TRUE(p.connect_and_trust());
    RecordingManager mallory(0x77, "mallory");
    mallory.manager.set_local_node({"mallory", mallory.identity->identity.node_id});
    mallory.manager.connect("127.0.0.1", p.a.transport->listen_port(), p.a.node_id());
    auto all_pump = [&](const std::function<bool()>& done) {
        return pump_nodes({&p.a, &p.b}, [&] {
            mallory.tick(0.02);
            return done();
        });
    };
    ASSERT_TRUE(all_pump([&] { return mallory.manager.is_established(p.a.node_id()); }));

    // Untrusted: its chat to alice is dropped without an acknowledgement.
    ASSERT_TRUE(mallory.manager.send_frame(p.a.node_id(), FrameType::chat, 0,
                                           R"({"conv_id":1,"kind":"normal","msg_id":9,"parts":[],"ts":1})"));
    const uint64_t id = p.a.send_text(p.b, "for bob only");
    ASSERT_TRUE(all_pump([&] { return p.a.record.states_of(id).size() == 2 && !p.b.record.messages.empty(); }));
    auto settle = [&] {
        for (int i = 0; i < 30; ++i) {
            p.pump([] { return false; }, 1);
            mallory.tick(0.02);
        }
    };
    settle();
    EXPECT_TRUE(p.a.record.messages.empty());
    for (const auto& frame : mallory.record.frames) EXPECT_NE(frame.type, FrameType::chat);
    for (const auto& frame : mallory.record.frames) EXPECT_NE(frame.type, FrameType::ack);
    EXPECT_EQ(p.a.record.states_of(id), (std::vector<int32_t>{murmel::kDeliverySent, murmel::kDeliveryDelivered}));

    // Even trusted for chat, it cannot confirm a message that went to bob:
    // its acknowledgement comes first and changes nothing. One of an id this
    // run does not keep is reported naming mallory, for the application to
    // check against its store.
    p.b.transport->stop();
    const uint64_t second = p.a.send_text(p.b, "bob is gone");
    const uint64_t third = 0x5151;
    EXPECT_TRUE(p.a.trust_store.set_trust_state(1, mallory.fingerprint(), murmel::TrustState::trusted));
    ASSERT_TRUE(mallory.manager.send_frame(p.a.node_id(), FrameType::ack, 0, murmel::build_ack(second)));
    ASSERT_TRUE(mallory.manager.send_frame(p.a.node_id(), FrameType::ack, 0, murmel::build_ack(third)));
    settle();
    EXPECT_LE(p.a.record.states_of(second).size(), 1u);
    for (const auto state : p.a.record.states_of(second)) EXPECT_NE(state, murmel::kDeliveryDelivered);
    for (const murmel::ChatMessage& report : p.a.record.reports) {
        if (report.id == third) {
            EXPECT_EQ(report.conversation_id, mallory.node_id());
        }
    }
}

TEST(LanTransport, ABlockedPeerIsNotDialledAgainAndTheSkipIsLoggedOnce) {
    Pair p;
    ASSERT_TRUE(p.connect_and_trust());
    p.a.trust(p.b, murmel::TrustState::blocked);
    p.b.trust(p.a, murmel::TrustState::blocked);
    p.a.transport->disconnect_peer(p.b.node_id());
    EXPECT_EQ(p.a.record.count_logs("trust_enforcement action=disconnect peer="), 1u);
    const size_t dials_before = p.a.record.count_logs("connecting to bob");
    // Sixty seconds of ticks: long past every back-off.
    for (int i = 0; i < 600; ++i) p.pump([] { return false; }, 1);
    EXPECT_FALSE(p.a.established_with(p.b));
    EXPECT_EQ(p.a.record.count_logs("connecting to bob"), dials_before);
    EXPECT_EQ(p.a.record.count_logs("connection_prefilter peer=bob action=skip reason=blocked"), 1u);
    // A blocked sender's frames are dropped even when its key is approved.
    p.a.approved.insert({1, p.b.fingerprint()});
    EXPECT_FALSE(p.a.transport->sessions().is_established(p.b.node_id()));
}

// Blocking one side is enough: the blocked peer may go on dialling, but each
// of its connections ends in the handshake, with a longer wait every time.
TEST(LanTransport, ABlockedPeerNeverGetsASessionBackByDiallingIn) {
    Pair p;
    ASSERT_TRUE(p.connect_and_trust());
    p.a.trust(p.b, murmel::TrustState::blocked);
    p.a.transport->disconnect_peer(p.b.node_id());
    const size_t established = p.a.record.count_logs("] established verified_fp=");
    // Thirty seconds of ticks: bob comes back after 2, then 4, 8 and 16 seconds.
    pump_nodes(
        {&p.a, &p.b}, [] { return false; }, 300, 0.1);
    EXPECT_FALSE(p.a.established_with(p.b));
    EXPECT_FALSE(p.b.established_with(p.a));
    const size_t refused = p.a.record.count_logs("peer_refused reason=blocked");
    EXPECT_GE(refused, 3u);
    EXPECT_LE(refused, 4u);
    EXPECT_EQ(p.a.record.count_logs("] established verified_fp="), established);
}

// A blocked peer is known by the node id its key gives it: announcing no
// fingerprint, or another peer's, does not get it dialled. Twenty seconds of
// the transport's clock, an announce every second, each one seen by
// discovery before the clock moves on.
TEST(LanTransport, ABlockedPeerIsNeverDialledWhateverItAnnounces) {
    const kelvane::test_support::HeldUdpPort discovery;
    TransportNode a(0x11, "alice", options_on(discovery.port()));
    ASSERT_TRUE(a.start());
    const auto blocked = make_identity(0x66);
    const auto other = make_identity(0x67);
    const auto stranger = make_identity(0x68);
    EXPECT_TRUE(a.trust_store.set_trust_state(static_cast<int32_t>(murmel::IdentityKind::verified),
                                              blocked->identity.full_fingerprint(), murmel::TrustState::blocked));
    // Where the announces say the peers listen: every dial lands here.
    auto listener = murmel::net::tcp_listen(0, 8);
    ASSERT_TRUE(listener.valid());
    const uint16_t port = murmel::net::local_port(listener);
    auto socket = murmel::net::udp_open_broadcast(0);
    auto announce = [&](uint64_t node, const std::string& name, const std::string& fp) {
        const std::string fp_member = fp.empty() ? std::string() : R"("fp":")" + fp + R"(",)";
        const std::string text = R"({"caps":7,)" + fp_member + R"("magic":"KM","name":")" + name + R"(","node_id":)" +
                                 std::to_string(node) + R"(,"tcp_port":)" + std::to_string(port) + R"(,"v":1})";
        EXPECT_TRUE(murmel::net::udp_send_to(socket, *murmel::net::parse_ipv4("127.255.255.255"), discovery.port(),
                                             text.data(), text.size()));
        // Discovery has it before any time passes.
        return pump_nodes(
            {&a},
            [&] {
                const auto* peer = a.transport->discovery().find(node);
                return peer != nullptr && peer->fp == fp && peer->name == name;
            },
            3000, 0.0);
    };
    size_t accepted = 0;
    auto count_dials = [&] {
        while (murmel::net::tcp_accept(listener)) ++accepted;
    };
    const std::string forms[] = {std::string(), other->identity.short_fingerprint()};
    for (int second = 0; second < 20; ++second) {
        ASSERT_TRUE(announce(blocked->identity.node_id, "eve", forms[second % 2]));
        for (int i = 0; i < 10; ++i) a.tick(0.1);
        count_dials();
    }
    EXPECT_GT(a.transport->elapsed(), 19.9);
    EXPECT_EQ(a.record.count_logs("connecting to eve"), 0u);
    EXPECT_EQ(a.record.count_logs("connection_prefilter peer=eve action=skip reason=blocked"), 1u);
    EXPECT_FALSE(a.transport->sessions().has_session(blocked->identity.node_id));

    // A peer nobody blocked, announced the same way, is dialled at once: the
    // listener would have seen a dial.
    ASSERT_TRUE(announce(stranger->identity.node_id, "sam", std::string()));
    a.tick(0.1);
    EXPECT_EQ(a.record.count_logs("connecting to sam"), 1u);
    ASSERT_TRUE(pump_nodes({&a}, [&] {
        count_dials();
        return accepted > 0;
    }));
    EXPECT_EQ(accepted, 1u);
}

TEST(LanTransport, AnUnreachablePeerIsDialledWithGrowingWaits) {
    const kelvane::test_support::HeldUdpPort discovery;
    TransportNode a(0x11, "alice", options_on(discovery.port()));
    ASSERT_TRUE(a.start());
    // A peer that announces a port where nobody listens.
    auto closed = murmel::net::tcp_listen(0, 1);
    const uint16_t dead_port = murmel::net::local_port(closed);
    closed.close();
    auto socket = murmel::net::udp_open_broadcast(0);
    const std::string announce = R"({"caps":7,"magic":"KM","name":"ghost","node_id":4242,"tcp_port":)" +
                                 std::to_string(dead_port) + R"(,"v":1})";
    // Thirty seconds of ticks; the announce is repeated so the entry stays.
    for (int i = 0; i < 600; ++i) {
        if (i % 20 == 0) {
            EXPECT_TRUE(murmel::net::udp_send_to(socket, *murmel::net::parse_ipv4("127.255.255.255"), discovery.port(),
                                                 announce.data(), announce.size()));
        }
        pump_nodes(
            {&a}, [] { return false; }, 1, 0.05);
    }
    const size_t dials = a.record.count_logs("connecting to ghost");
    // 0, 2, 6, 14, 30 s: five attempts, not one per tick.
    EXPECT_GE(dials, 3u);
    EXPECT_LE(dials, 6u);
}

}  // namespace
