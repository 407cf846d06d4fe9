// Attachments between two whole transports on loopback: sizes at and around
// the limit, a session dropped mid-transfer, forged frames from a third peer,
// and chat that does not wait behind a large file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/transport/support/recording_manager.h"
#include "murmel/transport/support/transport_node.h"
#include "tests/murmel/support/pattern_bytes.h"
#include "tests/support/held_ports.h"

namespace {

using namespace murmel_testkit;
namespace murmel = kelvane::plugin::murmel;
namespace FrameType = kelvane::plugin::murmel::FrameType;
using kelvane::test_support::read_file;
using murmel_test::pattern_bytes;

struct Pair : NodePair {
    Pair() : NodePair(0x11, 0x22, 5000) {}

    // Alice attaches a file for bob the way the application does: the chat
    // message first, then the offer. Returns the blob id.
    uint64_t attach(const std::string& bytes, bool with_message = true) {
        const uint64_t blob = a.blob_store.import_file(a.dir.write("outgoing.bin", bytes));
        a.send_file(b.node_id(), blob, with_message);
        return blob;
    }
};

size_t finished_count(const TransportNode& node) {
    return events_of<murmel::TransferCompleted>(node).size() + events_of<murmel::TransferFailed>(node).size();
}

void expect_progress_grows(const TransportNode& node, uint64_t total) {
    uint64_t last = 0;
    for (const auto& p : events_of<murmel::TransferProgress>(node)) {
        EXPECT_GE(p.bytes_done, last);
        EXPECT_EQ(p.bytes_total, total);
        last = p.bytes_done;
    }
}

class TransferSizes : public testing::TestWithParam<size_t> {};

// Each size goes through the same path: connect, attach with the chat message, pump until both
// sides report exactly one outcome, then branch on whether the size is over the limit.
TEST_P(TransferSizes, ArriveWholeOrAreRefusedAsTooLarge) {
    const size_t size = GetParam();
    Pair p;
    ASSERT_TRUE(p.connect_and_trust());
    const std::string bytes = pattern_bytes(size);
    const uint64_t blob = p.attach(bytes);
    // The predicate needs an outcome on both sides, because the sender and the receiver each
    // report their own completion or failure.
    ASSERT_TRUE(p.pump([&] { return finished_count(p.a) == 1 && finished_count(p.b) == 1; }));
    // A few more ticks: nothing further is reported.
    p.pump([] { return false; }, 20);
    ASSERT_EQ(finished_count(p.a), 1u);
    ASSERT_EQ(finished_count(p.b), 1u);
    // 16777216 is 16 * 1024 * 1024, so a file of exactly that size is accepted and one byte more
    // is refused. The sender's reason carries a "rejected: " prefix that the receiver's lacks.
    if (size > 16777216) {
        const auto sender = events_of<murmel::TransferFailed>(p.a);
        const auto receiver = events_of<murmel::TransferFailed>(p.b);
        ASSERT_EQ(sender.size(), 1u);
        ASSERT_EQ(receiver.size(), 1u);
        EXPECT_EQ(sender[0].reason, "rejected: too_large");
        EXPECT_EQ(receiver[0].reason, "too_large");
        // A zero id from get is taken here to mean that bob keeps no record for the refused blob.
        EXPECT_EQ(p.b.blob_store.get(blob).id, 0u);
        return;
    }
    ASSERT_EQ(events_of<murmel::TransferCompleted>(p.a).size(), 1u);
    ASSERT_EQ(events_of<murmel::TransferCompleted>(p.b).size(), 1u);
    // Alice's blob id is used to look up bob's store, so both sides key the transfer by the same
    // id.
    const murmel::BlobRecord received = p.b.blob_store.get(blob);
    EXPECT_EQ(received.status, 2);
    EXPECT_EQ(received.byte_size, static_cast<int64_t>(size));
    EXPECT_EQ(received.filename, "outgoing.bin");
    // The byte comparison sits inside EXPECT_TRUE instead of EXPECT_EQ, so a mismatch prints the
    // message rather than two large buffers.
    EXPECT_TRUE(read_file(received.local_path) == bytes) << "the received file differs";
    expect_progress_grows(p.a, size);
    expect_progress_grows(p.b, size);
}

// The four sizes cover an empty file, an ordinary one, exactly the limit and one byte over. The
// name generator turns 16777217 into "Bytes16777217".
INSTANTIATE_TEST_SUITE_P(Sizes, TransferSizes,
                         testing::Values(size_t{0}, size_t{100000}, size_t{16777216}, size_t{16777217}),
                         [](const testing::TestParamInfo<size_t>& param) {
                             return "Bytes" + std::to_string(param.param);
                         });

TEST(Transfer, AnOfferWithoutItsChatMessageIsRefused) {
    Pair p;
    ASSERT_TRUE(p.connect_and_trust());
    // Passing false skips the chat message, so the offer reaches bob with no message to belong to.
    const uint64_t blob = p.attach("some bytes", false);
    ASSERT_TRUE(p.pump([&] { return finished_count(p.a) == 1; }));
    const auto failed = events_of<murmel::TransferFailed>(p.a);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].reason, "rejected: no_message_context");
    p.pump([] { return false; }, 20);
    // Bob records no event of any kind for a refused orphan offer, not even a failure.
    EXPECT_TRUE(p.b.record.events.empty());
    EXPECT_EQ(p.b.blob_store.get(blob).id, 0u);
}

TEST(Transfer, ToAPeerWithoutASessionFailsAtOnce) {
    Pair p;
    ASSERT_TRUE(p.a.start());
    // There is no pump between the attach and the check, so the failure must be reported inside
    // send_file itself.
    p.attach("x");
    const auto failed = events_of<murmel::TransferFailed>(p.a);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].reason, "peer_not_connected");
}

TEST(Transfer, ASessionDroppedMidTransferFailsBothSides) {
    Pair p;
    ASSERT_TRUE(p.connect_and_trust());
    const uint64_t blob = p.attach(pattern_bytes(8 * 1024 * 1024));
    // More than 10 progress events on bob's side means chunks are already flowing when the session
    // is cut.
    ASSERT_TRUE(p.pump([&] { return events_of<murmel::TransferProgress>(p.b).size() > 10; }));
    p.b.transport->disconnect_peer(p.a.node_id());
    // Only bob drops the session, yet both sides must still reach exactly one outcome.
    ASSERT_TRUE(p.pump([&] { return finished_count(p.a) == 1 && finished_count(p.b) == 1; }));
    const auto sender = events_of<murmel::TransferFailed>(p.a);
    const auto receiver = events_of<murmel::TransferFailed>(p.b);
    ASSERT_EQ(sender.size(), 1u);
    ASSERT_EQ(receiver.size(), 1u);
    // Only the receiver's reason is pinned here. The sender is only checked to have failed and
    // never completed.
    EXPECT_EQ(receiver[0].reason, "session_lost");
    EXPECT_TRUE(events_of<murmel::TransferCompleted>(p.a).empty());
    // No half-written file is left looking complete.
    EXPECT_EQ(p.b.blob_store.get(blob).status, 4);
    EXPECT_FALSE(std::filesystem::exists(p.b.blob_store.path_for(blob)));
}

// Bob takes the offer, then stops reading: alice queues the whole file and
// its end, and bob goes without having read it. Alice's upload fails, as one
// whose peer left; it is never reported complete.
TEST(Transfer, AFileQueuedWholeIsNotSentWhenTheReceiverStopsReadingAndGoes) {
    Pair p;
    ASSERT_TRUE(p.connect_and_trust());
    const uint64_t blob = p.attach(pattern_bytes(150000));
    auto accepted = [&] {
        // Bob counts as having accepted once he holds the transfer and his send buffer toward
        // alice is empty, which means the accept has left his queue.
        const auto& transfers = p.b.transport->transfers().transfers();
        return transfers.count(blob) != 0 && p.b.transport->sessions().send_buffer_size(p.a.node_id()) == 0;
    };
    // Checked after each round, once bob has run: alice has not read the accept yet.
    ASSERT_TRUE(p.pump(accepted));
    // Only alice runs from here: one pump holds the whole file and its end.
    auto queued_whole = [&] {
        const auto& transfers = p.a.transport->transfers().transfers();
        // An offset of 150000 equals the file size, so alice has queued every byte.
        return transfers.count(blob) != 0 && transfers.at(blob).offset == 150000;
    };
    // Only alice is pumped, so bob never reads the chunks or the end that alice queued.
    ASSERT_TRUE(pump_nodes({&p.a}, queued_whole));
    p.b.transport->stop();
    ASSERT_TRUE(pump_nodes({&p.a}, [&] { return finished_count(p.a) == 1; }));
    EXPECT_TRUE(events_of<murmel::TransferCompleted>(p.a).empty());
    ASSERT_EQ(events_of<murmel::TransferFailed>(p.a).size(), 1u);
    EXPECT_EQ(events_of<murmel::TransferFailed>(p.a)[0].reason, "peer_left");
    EXPECT_EQ(p.b.blob_store.get(blob).status, 4);
}

TEST(Transfer, ForgedFramesFromAThirdPeerHaveNoEffect) {
    Pair p;
    ASSERT_TRUE(p.connect_and_trust());
    // Mallory is a third peer, ticked by hand through tick(0.02) rather than through the pair's
    // pump.
    RecordingManager mallory(0x77, "mallory");
    mallory.manager.set_local_node({"mallory", mallory.identity->identity.node_id});
    // Trusted by both for everything: only the transfer's own peer counts.
    EXPECT_TRUE(p.a.trust_store.set_trust_state(1, mallory.fingerprint(), murmel::TrustState::trusted));
    EXPECT_TRUE(p.b.trust_store.set_trust_state(1, mallory.fingerprint(), murmel::TrustState::trusted));
    mallory.manager.connect("127.0.0.1", p.a.transport->listen_port(), p.a.node_id());
    // This wraps the pair's pump so mallory also ticks before each predicate check, letting all
    // three peers make progress together.
    auto all = [&](const std::function<bool()>& done) {
        return p.pump([&] {
            mallory.tick(0.02);
            return done();
        });
    };
    // Mallory needs an established session with each side before its frames can reach them.
    ASSERT_TRUE(all([&] { return mallory.manager.is_established(p.a.node_id()); }));
    mallory.manager.connect("127.0.0.1", p.b.transport->listen_port(), p.b.node_id());
    ASSERT_TRUE(all([&] { return mallory.manager.is_established(p.b.node_id()); }));

    const std::string bytes = pattern_bytes(2 * 1024 * 1024);
    const uint64_t blob = p.attach(bytes);
    // The forgeries are sent only after bob has reported progress, so they hit a transfer that is
    // already running.
    ASSERT_TRUE(all([&] { return !events_of<murmel::TransferProgress>(p.b).empty(); }));
    // This forged chunk claims offset 0 of the real blob and carries 4 bytes that differ from the
    // pattern.
    const auto chunk = murmel::encode_blob_chunk_frame(1, blob, 0, reinterpret_cast<const uint8_t*>("EVIL"), 4);
    // Cancel, reject, chunk and complete go to both alice and bob for the real blob id. Each send
    // is only expected to leave mallory.
    for (uint64_t target : {p.a.node_id(), p.b.node_id()}) {
        EXPECT_TRUE(
            mallory.manager.send_frame(target, FrameType::blob_cancel, 1, murmel::build_blob_reason({blob, "forged"})));
        EXPECT_TRUE(
            mallory.manager.send_frame(target, FrameType::blob_reject, 1, murmel::build_blob_reason({blob, "forged"})));
        EXPECT_TRUE(mallory.manager.send_raw_frame(target, chunk));
        EXPECT_TRUE(mallory.manager.send_frame(target, FrameType::blob_complete, 1, murmel::build_blob_id(blob)));
    }
    // Despite the forgeries, each side reports exactly one outcome, and that outcome is a
    // completion.
    ASSERT_TRUE(all([&] { return finished_count(p.a) == 1 && finished_count(p.b) == 1; }));
    ASSERT_EQ(events_of<murmel::TransferCompleted>(p.a).size(), 1u);
    ASSERT_EQ(events_of<murmel::TransferCompleted>(p.b).size(), 1u);
    // The received file is byte-identical to the original, so the forged chunk was never written
    // into it.
    EXPECT_TRUE(read_file(p.b.blob_store.path_for(blob)) == bytes);

    // After the completion a cancel, even from the real sender, deletes nothing.
    EXPECT_TRUE(mallory.manager.send_frame(p.b.node_id(), FrameType::blob_cancel, 1,
                                           murmel::build_blob_reason({blob, "late"})));
    // Single pump ticks alternate with mallory's ticks, so the late cancel is delivered and
    // handled.
    for (int i = 0; i < 20; ++i) {
        p.pump([] { return false; }, 1);
        mallory.tick(0.02);
    }
    EXPECT_EQ(finished_count(p.b), 1u);
    // The status stays at the completed value that the size test also checks.
    EXPECT_EQ(p.b.blob_store.get(blob).status, 2);
}

TEST(Transfer, ChatSentDuringALargeTransferArrivesWithinAFewTicks) {
    Pair p;
    ASSERT_TRUE(p.connect_and_trust());
    // 16 MiB is exactly the limit, so this transfer is accepted and runs long enough to share the
    // connection with chat.
    p.attach(pattern_bytes(16 * 1024 * 1024));
    ASSERT_TRUE(p.pump([&] { return events_of<murmel::TransferProgress>(p.b).size() > 20; }));
    const size_t before = p.b.record.messages.size();
    p.a.send_text(p.b, "are you there?");
    int ticks = 0;
    // The cap of 500 ticks keeps the loop from hanging if the message never arrives. The real
    // bound is the check below.
    while (p.b.record.messages.size() == before && ticks < 500) {
        p.pump([] { return false; }, 1);
        ++ticks;
    }
    // The message must arrive within 5 single ticks, so it cannot be waiting behind the remaining
    // chunks.
    EXPECT_LE(ticks, 5);
    ASSERT_GT(p.b.record.messages.size(), before);
    // The transfer may still be running or may have completed, but any failure makes this check
    // false.
    EXPECT_TRUE(finished_count(p.b) == 0 || events_of<murmel::TransferCompleted>(p.b).size() == 1);
}

}  // namespace
