// The transfer manager alone, between two instances wired back to back with
// real blob stores: chunking, stream ids, offer names, and frames from the
// wrong peer, in the wrong direction or for a finished transfer.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "murmel/protocol/clock.h"
#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/protocol/peer_names.h"
#include "murmel/transport/transfer/transfer_manager.h"
#include "plugin_support/overloaded.h"
#include "tests/murmel/support/hostile_names.h"
#include "tests/support/temp_dir.h"

namespace {

namespace murmel = kelvane::plugin::murmel;
namespace FrameType = kelvane::plugin::murmel::FrameType;
using kelvane::test_support::read_file;
using murmel::TransferManager;

constexpr uint64_t kSender = 100;
constexpr uint64_t kReceiver = 200;
constexpr uint64_t kMallory = 666;

struct Frame {
    uint64_t to;
    uint8_t type;
    uint16_t stream;
    std::string payload;
};

// One side: a manager with its own store; what it sends is queued for the
// test to deliver (or not), and what it reports is sorted by kind as the
// test reads it.
struct Side final : murmel::TransferSessionAccess {
    explicit Side(const std::string& name) : dir("murmel-transfer-" + name) {
        sqlite3_open(dir.file("chat.db").c_str(), &db);
        EXPECT_TRUE(store.open(db, dir.file("blobs")));
        manager.init(&store, this, &reports);
    }
    ~Side() {
        store.close();
        sqlite3_close(db);
    }

    bool send_frame(uint64_t to, uint8_t type, uint16_t stream, const std::string& payload) override {
        outbox.push_back({to, type, stream, payload});
        return true;
    }
    bool send_raw_frame(uint64_t to, std::span<const uint8_t> frame) override {
        murmel::FrameHeader header;
        EXPECT_TRUE(murmel::FrameHeader::decode(frame.data(), header));
        outbox.push_back(
            {to, header.type, header.stream_id, std::string(frame.begin() + murmel::kFrameHeaderSize, frame.end())});
        if (room != SIZE_MAX) room -= frame.size();
        return true;
    }
    bool has_message_context(uint64_t node, uint64_t message) const override {
        return node == context_node && message == context_message;
    }
    size_t send_room(uint64_t) const override { return room; }
    uint32_t peer_caps(uint64_t) const override { return peer_caps_announced; }
    murmel::OfferReadiness offer_readiness(uint64_t, uint64_t) const override { return readiness; }

    // What the manager reported so far, by kind: progress events, the blobs
    // completed, the reasons of failures, late answers as (peer, blob).
    const std::vector<murmel::TransportEvent>& events() { return take().events_; }
    const std::vector<uint64_t>& completed() { return take().completed_; }
    const std::vector<std::string>& failed() { return take().failed_; }
    const std::vector<std::pair<uint64_t, uint64_t>>& confirmed_late() { return take().confirmed_late_; }

    kelvane::test_support::TempDir dir;
    sqlite3* db = nullptr;
    murmel::BlobStore store;
    murmel::TransportReportList reports;
    TransferManager manager;
    std::deque<Frame> outbox;
    uint64_t context_node = kSender;
    uint64_t context_message = 1;
    // Taken by every chunk, unless it is SIZE_MAX.
    size_t room = SIZE_MAX;
    // What the other side's handshake announced: a peer of today's code
    // announces 7, without kCapsFileReceipts.
    uint32_t peer_caps_announced = 7;
    // Whether an upload can be offered to the peer now.
    murmel::OfferReadiness readiness = murmel::OfferReadiness::now;

private:
    Side& take() {
        const kelvane::Overloaded recorder{
            [&](const murmel::TransferCompleted& done) { completed_.push_back(done.blob_id); },
            [&](const murmel::TransferFailed& failure) { failed_.push_back(failure.reason); },
            [&](const murmel::UploadConfirmed& late) { confirmed_late_.emplace_back(late.peer_node_id, late.blob_id); },
            [&](const murmel::TransferProgress& progress) { events_.emplace_back(progress); },
            [&](const murmel::TypingStarted& started) { events_.emplace_back(started); },
            [&](const murmel::TypingStopped& stopped) { events_.emplace_back(stopped); },
        };
        for (const murmel::TransportReport& report : reports.take()) {
            if (const auto* event = std::get_if<murmel::TransportEvent>(&report)) std::visit(recorder, *event);
        }
        return *this;
    }

    std::vector<murmel::TransportEvent> events_;
    std::vector<uint64_t> completed_;
    std::vector<std::string> failed_;
    std::vector<std::pair<uint64_t, uint64_t>> confirmed_late_;
};

// Hands every queued frame of `from` to `to` as coming from `from_node`.
void deliver(Side& from, Side& to, uint64_t from_node) {
    while (!from.outbox.empty()) {
        Frame f = from.outbox.front();
        from.outbox.pop_front();
        switch (f.type) {
            case FrameType::blob_offer:
                to.manager.on_blob_offer(from_node, f.stream, f.payload);
                break;
            case FrameType::blob_accept:
                to.manager.on_blob_accept(from_node, f.payload);
                break;
            case FrameType::blob_reject:
                to.manager.on_blob_reject(from_node, f.payload);
                break;
            case FrameType::blob_chunk:
                to.manager.on_blob_chunk(from_node, f.payload);
                break;
            case FrameType::blob_complete:
                to.manager.on_blob_complete(from_node, to.peer_caps(from_node), f.payload);
                break;
            case FrameType::blob_cancel:
                to.manager.on_blob_cancel(from_node, f.payload);
                break;
        }
    }
}

struct Link {
    Link() = default;
    // Both sides announce that they answer a finished file.
    explicit Link(bool receipts) {
        if (!receipts) return;
        sender.peer_caps_announced = murmel::kProtocolCaps;
        receiver.peer_caps_announced = murmel::kProtocolCaps;
    }
    Side sender{"s"};
    Side receiver{"r"};
    uint64_t offer(const std::string& bytes, const std::string& name = "data.bin") {
        const uint64_t id = sender.store.import_file(sender.dir.write(name, bytes));
        sender.manager.begin_upload(id, kReceiver, 7, 1, name, sender.store.get(id));
        return id;
    }
    void exchange() {
        deliver(sender, receiver, kSender);
        deliver(receiver, sender, kReceiver);
    }
};

TEST(TransferManager, AHundredThousandBytesGoAsThreeChunksInOneTickThenComplete) {
    Link link;
    std::string bytes(100000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
    const uint64_t id = link.offer(bytes);
    link.exchange();  // offer -> accept
    link.exchange();
    link.sender.manager.tick(0.01);
    std::vector<size_t> chunk_sizes;
    for (const auto& f : link.sender.outbox) {
        if (f.type == FrameType::blob_chunk) chunk_sizes.push_back(f.payload.size() - 16);
    }
    EXPECT_EQ(chunk_sizes, (std::vector<size_t>{49152, 49152, 1696}));
    EXPECT_EQ(link.sender.outbox.back().type, FrameType::blob_complete);
    link.exchange();
    EXPECT_EQ(link.receiver.completed(), std::vector<uint64_t>{id});
    EXPECT_EQ(link.sender.completed(), std::vector<uint64_t>{id});
    EXPECT_EQ(read_file(link.receiver.store.path_for(id)), bytes);
    EXPECT_EQ(link.receiver.store.get(id).status, 2);

    // A cancel for the finished transfer, even from its own peer, changes nothing.
    link.receiver.manager.on_blob_cancel(kSender, murmel::build_blob_reason({id, "late"}));
    link.sender.manager.on_blob_cancel(kReceiver, murmel::build_blob_reason({id, "late"}));
    EXPECT_TRUE(link.receiver.failed().empty());
    EXPECT_TRUE(link.sender.failed().empty());
    EXPECT_EQ(read_file(link.receiver.store.path_for(id)), bytes);
}

// The sender's end can be read together with the close of its session (the
// sender gave the connection up meanwhile): the file is whole all the same,
// and the answer, which cannot go on that session, is kept for the next one,
// as the handshake of the session the end came on announced.
TEST(TransferManager, AnEndReadWithItsSessionsCloseIsStillAnsweredOnTheNext) {
    Link link(true);
    const std::string bytes(1000, 'e');
    const uint64_t id = link.offer(bytes);
    link.exchange();  // offer -> accept
    link.exchange();
    link.sender.manager.tick(0.01);  // the chunk and the end
    // Its session is gone by the time the frames are handled.
    link.receiver.peer_caps_announced = 0;
    while (!link.sender.outbox.empty()) {
        const Frame f = link.sender.outbox.front();
        link.sender.outbox.pop_front();
        if (f.type == FrameType::blob_chunk) link.receiver.manager.on_blob_chunk(kSender, f.payload);
        if (f.type == FrameType::blob_complete)
            link.receiver.manager.on_blob_complete(kSender, murmel::kProtocolCaps, f.payload);
    }
    EXPECT_EQ(link.receiver.completed(), std::vector<uint64_t>{id});
    EXPECT_EQ(read_file(link.receiver.store.path_for(id)), bytes);
    EXPECT_EQ(link.receiver.store.receipts().recent(kSender, murmel::now_ms()), std::vector<uint64_t>{id});
}

TEST(TransferManager, FramesFromAnotherPeerOrTheWrongDirectionAreIgnored) {
    Link link;
    const std::string bytes(60000, 'q');
    const uint64_t id = link.offer(bytes);
    deliver(link.sender, link.receiver, kSender);  // the offer; the accept waits
    auto& r = link.receiver.manager;
    auto& s = link.sender.manager;
    // Mallory speaks for the transfer on either side.
    s.on_blob_accept(kMallory, murmel::build_blob_id(id));
    EXPECT_EQ(s.transfers().at(id).state, murmel::TransferState::offered);
    s.on_blob_reject(kMallory, murmel::build_blob_reason({id, "no"}));
    s.on_blob_cancel(kMallory, murmel::build_blob_reason({id, "no"}));
    r.on_blob_cancel(kMallory, murmel::build_blob_reason({id, "no"}));
    r.on_blob_complete(kMallory, link.receiver.peer_caps_announced, murmel::build_blob_id(id));
    const auto forged = murmel::encode_blob_chunk_frame(1, id, 0, reinterpret_cast<const uint8_t*>("evil"), 4);
    r.on_blob_chunk(kMallory, std::string(forged.begin() + murmel::kFrameHeaderSize, forged.end()));
    // The right peer in the wrong direction: the sender's own accept back to it.
    r.on_blob_accept(kSender, murmel::build_blob_id(id));
    EXPECT_TRUE(link.sender.failed().empty());
    EXPECT_TRUE(link.receiver.failed().empty());
    EXPECT_EQ(r.transfers().at(id).state, murmel::TransferState::accepted);

    link.exchange();
    link.sender.manager.tick(0.01);
    link.exchange();
    EXPECT_EQ(link.receiver.completed().size(), 1u);
    EXPECT_EQ(read_file(link.receiver.store.path_for(id)), bytes);
}

TEST(TransferManager, OfferedNamesAreReducedToABareName) {
    struct Case {
        const char* offered;
        const char* stored;
    };
    const Case cases[] = {
        {"../../etc/passwd", "passwd"},
        {"..\\..\\boot.ini", "boot.ini"},
        {"C:evil.exe", "Cevil.exe"},
        {"..", "file"},
        {".", "file"},
        {"", "file"},
        {"dir/", "file"},
        {"bell\x07\x1b[2J.txt", "bell[2J.txt"},
        {"normal name.pdf", "normal name.pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(murmel::bare_file_name(c.offered), c.stored) << c.offered;
    EXPECT_EQ(murmel::bare_file_name(std::string(300, 'a')).size(), 255u);
    // A cut never splits a character.
    EXPECT_EQ(murmel::bare_file_name(std::string(254, 'a') + "\xc3\xa9"), std::string(254, 'a'));

    // The local file has a plain name; only the name offered is hostile.
    Link link;
    const uint64_t id = link.sender.store.import_file(link.sender.dir.write("local.bin", "x"));
    link.sender.manager.begin_upload(id, kReceiver, 7, 1, "../../../../tmp/owned", link.sender.store.get(id));
    link.exchange();
    EXPECT_EQ(link.receiver.store.get(id).filename, "owned");
    EXPECT_EQ(link.receiver.manager.transfers().at(id).filename, "owned");
}

TEST(TransferManager, EveryHostileOfferedNameIsKeptUnderItsSafeName) {
    for (const auto& name : murmel_test::hostile_file_names()) {
        SCOPED_TRACE(name.offered);
        Link link;
        const uint64_t id = link.sender.store.import_file(link.sender.dir.write("local.bin", "x"));
        link.sender.manager.begin_upload(id, kReceiver, 7, 1, name.offered, link.sender.store.get(id));
        link.exchange();
        link.exchange();
        link.sender.manager.tick(0.01);
        link.exchange();
        ASSERT_EQ(link.receiver.completed(), std::vector<uint64_t>{id});
        EXPECT_EQ(link.receiver.store.get(id).filename, name.kept);
        EXPECT_EQ(link.receiver.manager.transfers().at(id).filename, name.kept);
        // The rule holds again on what it made: nothing more changes.
        EXPECT_EQ(murmel::bare_file_name(name.kept), name.kept);
    }
}

TEST(TransferManager, StreamIdsRunOverOddNumbersAndWrap) {
    struct Bare {
        TransferManager manager;
    } side;
    for (int i = 0; i < 3; ++i) side.manager.begin_upload(static_cast<uint64_t>(i + 1), kReceiver, 1, 1, "a", {});
    EXPECT_EQ(side.manager.transfers().at(1).stream_id, 1);
    EXPECT_EQ(side.manager.transfers().at(2).stream_id, 3);
    EXPECT_EQ(side.manager.transfers().at(3).stream_id, 5);
    for (uint64_t id = 4; side.manager.next_stream_id() != 65535; ++id)
        side.manager.begin_upload(id, kReceiver, 1, 1, "a", {});
    side.manager.begin_upload(999999, kReceiver, 1, 1, "a", {});
    EXPECT_EQ(side.manager.transfers().at(999999).stream_id, 65535);
    EXPECT_EQ(side.manager.next_stream_id(), 1);
    // A blob id already used does nothing.
    side.manager.begin_upload(1, kMallory, 9, 9, "b", {});
    EXPECT_EQ(side.manager.transfers().at(1).peer_node_id, kReceiver);
}

TEST(TransferManager, AnOfferWithoutItsChatMessageOrTooLargeIsRefused) {
    Link link;
    link.receiver.context_message = 2;  // the receiver holds another message
    const uint64_t id = link.offer("abc");
    link.exchange();
    EXPECT_TRUE(link.receiver.failed().empty());
    EXPECT_EQ(link.receiver.store.get(id).id, 0u);
    EXPECT_EQ(link.sender.failed(), std::vector<std::string>{"rejected: no_message_context"});

    // The same message id from another sender is no context either.
    Link other;
    other.receiver.context_node = kMallory;
    other.offer("abc");
    other.exchange();
    EXPECT_EQ(other.sender.failed(), std::vector<std::string>{"rejected: no_message_context"});
}

TEST(TransferManager, LosingThePeerFailsBothSidesAndRemovesThePartialFile) {
    Link link;
    const uint64_t id = link.offer(std::string(200000, 'z'));
    link.exchange();
    link.exchange();
    link.sender.manager.tick(0.01);
    // Two of the four chunks arrive, then the session is gone.
    for (int i = 0; i < 2; ++i) {
        Frame f = link.sender.outbox.front();
        link.sender.outbox.pop_front();
        link.receiver.manager.on_blob_chunk(kSender, f.payload);
    }
    link.sender.outbox.clear();
    link.receiver.manager.on_peer_lost(kSender, "session_lost");
    link.sender.manager.on_peer_lost(kReceiver, "session_lost");
    EXPECT_EQ(link.receiver.failed(), std::vector<std::string>{"session_lost"});
    EXPECT_EQ(link.sender.failed().size(), link.sender.completed().empty() ? 1u : 0u);
    EXPECT_EQ(link.receiver.store.get(id).status, 4);
    EXPECT_FALSE(std::filesystem::exists(link.receiver.store.path_for(id)));
    // Later frames of the failed transfer are ignored.
    link.receiver.manager.on_blob_complete(kSender, link.receiver.peer_caps_announced, murmel::build_blob_id(id));
    EXPECT_TRUE(link.receiver.completed().empty());
}

TEST(TransferManager, ProgressOnlyGrowsAndTheSendWindowIsRespected) {
    Link link;
    // The sender with a window: room for two chunks per tick.
    Side& s = link.sender;
    s.room = 100000;
    const uint64_t id = link.offer(std::string(300000, 'w'));
    link.exchange();
    link.exchange();
    int ticks = 0;
    while (s.completed().empty() && ticks < 20) {
        s.room = 100000;
        s.manager.tick(0.01);
        ++ticks;
        link.exchange();
    }
    EXPECT_EQ(ticks, 4);  // 300,000 bytes, two chunks a tick
    uint64_t last = 0;
    for (const auto& e : s.events()) {
        const auto* p = std::get_if<murmel::TransferProgress>(&e);
        ASSERT_NE(p, nullptr);
        EXPECT_GE(p->bytes_done, last);
        last = p->bytes_done;
    }
    EXPECT_EQ(last, 300000u);
    EXPECT_EQ(link.receiver.completed(), std::vector<uint64_t>{id});
}

// Whether the sender waits for the receiver's answer, and whether the
// receiver gives one, follows what the other side announced: a side of
// today's code neither answers nor is waited for. A side that sees 7 acts as
// one of today's code does with its peer: the sender completes once all is
// queued, the receiver answers nothing.
struct ReceiptCase {
    const char* name;
    uint32_t sender_sees;    // caps the receiver announced
    uint32_t receiver_sees;  // caps the sender announced
};

class TransferReceipts : public testing::TestWithParam<ReceiptCase> {};

TEST_P(TransferReceipts, TheSenderCompletesWhenTheReceiverHasTheFileOrAsTodayWithAnOldReceiver) {
    Link link;
    link.sender.peer_caps_announced = GetParam().sender_sees;
    link.receiver.peer_caps_announced = GetParam().receiver_sees;
    const bool sender_waits = (GetParam().sender_sees & murmel::kCapsFileReceipts) != 0;
    const bool receiver_answers = (GetParam().receiver_sees & murmel::kCapsFileReceipts) != 0;
    const std::string bytes(150000, 'r');
    const uint64_t id = link.offer(bytes);
    const uint16_t stream = link.sender.manager.transfers().at(id).stream_id;
    link.exchange();  // offer -> accept
    link.exchange();
    // The receiver shows the file on its way from the acceptance on.
    ASSERT_FALSE(link.receiver.events().empty());
    const auto* first = std::get_if<murmel::TransferProgress>(&link.receiver.events().front());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->bytes_done, 0u);
    EXPECT_EQ(first->bytes_total, bytes.size());
    link.sender.manager.tick(0.01);
    ASSERT_EQ(link.sender.outbox.back().type, FrameType::blob_complete);
    // Everything is queued; nothing has reached the receiver yet.
    EXPECT_EQ(link.sender.completed().size(), sender_waits ? 0u : 1u);
    // A completed transfer is not kept.
    const auto& kept = link.sender.manager.transfers();
    ASSERT_EQ(kept.count(id), sender_waits ? 1u : 0u);
    if (sender_waits) {
        EXPECT_EQ(kept.at(id).state, murmel::TransferState::sent);
    }
    deliver(link.sender, link.receiver, kSender);
    EXPECT_EQ(link.receiver.completed(), std::vector<uint64_t>{id});
    EXPECT_EQ(read_file(link.receiver.store.path_for(id)), bytes);
    const bool answered =
        !link.receiver.outbox.empty() && link.receiver.outbox.front().type == FrameType::blob_complete;
    EXPECT_EQ(answered, receiver_answers);
    if (answered) {
        EXPECT_EQ(link.receiver.outbox.front().stream, stream);
    }
    deliver(link.receiver, link.sender, kReceiver);
    EXPECT_EQ(link.sender.completed(), std::vector<uint64_t>{id});
    EXPECT_TRUE(link.sender.failed().empty());
    EXPECT_TRUE(link.receiver.failed().empty());
}

INSTANTIATE_TEST_SUITE_P(Peers, TransferReceipts,
                         testing::Values(ReceiptCase{"BothAnswerFiles", murmel::kProtocolCaps, murmel::kProtocolCaps},
                                         // Its answer comes after the sender completed, and changes nothing.
                                         ReceiptCase{"ReceiverOfToday", 7, murmel::kProtocolCaps},
                                         ReceiptCase{"SenderOfToday", 7, 7}),
                         [](const testing::TestParamInfo<ReceiptCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST(TransferManager, AFileAllQueuedIsNotSentWhenTheReceiverGoesBeforeItHasIt) {
    Link link(true);
    const uint64_t id = link.offer(std::string(150000, 'g'));
    link.exchange();
    link.exchange();
    link.sender.manager.tick(0.01);
    ASSERT_EQ(link.sender.outbox.back().type, FrameType::blob_complete);
    // The receiver stalls, and its session goes with everything unread.
    link.sender.outbox.clear();
    link.sender.manager.on_peer_lost(kReceiver, "session_lost");
    link.receiver.manager.on_peer_lost(kSender, "session_lost");
    EXPECT_TRUE(link.sender.completed().empty());
    EXPECT_EQ(link.sender.failed(), std::vector<std::string>{"session_lost"});
    EXPECT_EQ(link.receiver.failed(), std::vector<std::string>{"session_lost"});
    EXPECT_EQ(link.receiver.store.get(id).status, 4);
}

TEST(TransferManager, AFileThatIsNotWholeAtTheEndFailsOnBothSides) {
    Link link(true);
    const uint64_t id = link.offer(std::string(100000, 'h'));
    link.exchange();
    link.exchange();
    link.sender.manager.tick(0.01);
    // The last chunk is lost on the way; the end still comes.
    std::deque<Frame> kept;
    for (const Frame& f : link.sender.outbox) {
        if (f.type == FrameType::blob_chunk && f.payload.size() - 16 < murmel::TransferManager::kChunkBytes) continue;
        kept.push_back(f);
    }
    link.sender.outbox = kept;
    link.exchange();
    // The sender learns that bytes were missing, not that the receiver
    // could not write.
    EXPECT_EQ(link.receiver.failed(), std::vector<std::string>{"file not whole"});
    EXPECT_EQ(link.receiver.store.get(id).status, 4);
    EXPECT_TRUE(link.sender.completed().empty());
    EXPECT_EQ(link.sender.failed(), std::vector<std::string>{"cancelled: incomplete"});
}

// The receiver's answer is lost with the connection that the sender gave up
// while the last bytes were still on their way: the receiver sends it again
// when the two next have a session, and the sender, with no transfer left
// waiting for it, hands it to the application. A receipt is repeated only
// to the peer that sent the file, and only to a peer that answers files.
TEST(TransferManager, AnAnswerLostWithItsConnectionGoesAgainOnTheNextSession) {
    Link link(true);
    const uint64_t id = link.offer(std::string(150000, 'k'));
    link.exchange();
    link.exchange();
    link.sender.manager.tick(0.01);
    ASSERT_EQ(link.sender.outbox.back().type, FrameType::blob_complete);
    link.sender.manager.on_peer_lost(kReceiver, "session_lost");
    ASSERT_EQ(link.sender.failed(), std::vector<std::string>{"session_lost"});
    // The bytes still in the socket reach the receiver; its answer does not
    // reach the sender.
    deliver(link.sender, link.receiver, kSender);
    ASSERT_EQ(link.receiver.completed(), std::vector<uint64_t>{id});
    link.receiver.outbox.clear();
    link.receiver.manager.on_peer_lost(kSender, "session_lost");

    // Another peer's session, and the sender's with caps of a peer that
    // does not answer files: nothing goes.
    link.receiver.manager.confirm_again(kMallory);
    link.receiver.peer_caps_announced = 7;
    link.receiver.manager.confirm_again(kSender);
    EXPECT_TRUE(link.receiver.outbox.empty());

    link.receiver.peer_caps_announced = murmel::kProtocolCaps;
    link.receiver.manager.confirm_again(kSender);
    ASSERT_EQ(link.receiver.outbox.size(), 1u);
    EXPECT_EQ(link.receiver.outbox.front().type, FrameType::blob_complete);
    deliver(link.receiver, link.sender, kReceiver);
    const std::vector<std::pair<uint64_t, uint64_t>> expected{{kReceiver, id}};
    EXPECT_EQ(link.sender.confirmed_late(), expected);
    // The transfer stays as it ended in this manager: the application says
    // what the answer changes.
    EXPECT_TRUE(link.sender.completed().empty());
}

// Answers for files no transfer waits for are handed on up to the bound per
// peer and session, whatever they name; the rest of that session's are
// dropped (said once in the log), another peer's count apart, and a new
// session counts afresh.
TEST(TransferManager, LateAnswersAreBoundedPerPeerAndSession) {
    Side side("late");
    constexpr size_t kBound = TransferManager::kLateReceiptsPerSession;
    for (size_t i = 0; i < 3 * kBound; ++i)
        side.manager.on_blob_complete(kReceiver, side.peer_caps_announced, murmel::build_blob_id(1000 + i % 2));
    EXPECT_EQ(side.confirmed_late().size(), kBound);
    side.manager.on_blob_complete(kMallory, side.peer_caps_announced, murmel::build_blob_id(5));
    EXPECT_EQ(side.confirmed_late().size(), kBound + 1);
    EXPECT_EQ(side.confirmed_late().back(), std::make_pair(kMallory, uint64_t{5}));

    side.manager.on_peer_lost(kReceiver, "session_lost");
    side.manager.on_blob_complete(kReceiver, side.peer_caps_announced, murmel::build_blob_id(7));
    EXPECT_EQ(side.confirmed_late().size(), kBound + 2);
    for (size_t i = 0; i < 2 * kBound; ++i)
        side.manager.on_blob_complete(kReceiver, side.peer_caps_announced, murmel::build_blob_id(7));
    EXPECT_EQ(side.confirmed_late().size(), 2 * kBound + 1);
    side.manager.confirm_again(kReceiver);
    side.manager.on_blob_complete(kReceiver, side.peer_caps_announced, murmel::build_blob_id(8));
    EXPECT_EQ(side.confirmed_late().back(), std::make_pair(kReceiver, uint64_t{8}));
}

// A transfer that makes no progress for kStallSeconds fails, on whichever
// side waits, and the peer is told.
struct StallCase {
    const char* name;
    int step;  // 0: the offer is never answered; 1: the sender has no room;
               // 2: no answer after the end; 3: the receiver gets no chunk
    const char* reason;
    double bound;
};

class TransferStalls : public testing::TestWithParam<StallCase> {};

TEST_P(TransferStalls, FailAfterTheBoundAndTellThePeer) {
    const double bound = GetParam().bound;
    Link link(true);
    const int step = GetParam().step;
    const uint64_t id = link.offer(std::string(100000, 's'));
    Side& waiting = step == 3 ? link.receiver : link.sender;
    if (step == 0) {
        link.sender.outbox.clear();
    } else {
        deliver(link.sender, link.receiver, kSender);
        if (step == 1) link.sender.room = 0;
        if (step == 3) link.receiver.outbox.clear();  // the accept never arrives
        else deliver(link.receiver, link.sender, kReceiver);
    }
    if (step == 2) {
        link.sender.manager.tick(0.01);
        ASSERT_EQ(link.sender.manager.transfers().at(id).state, murmel::TransferState::sent);
        link.sender.outbox.clear();  // the end never reaches the receiver
    }
    waiting.manager.tick(bound - 1.0);
    EXPECT_TRUE(waiting.failed().empty());
    waiting.manager.tick(1.5);
    EXPECT_EQ(waiting.failed(), std::vector<std::string>{GetParam().reason});
    ASSERT_FALSE(waiting.outbox.empty());
    EXPECT_EQ(waiting.outbox.back().type, FrameType::blob_cancel);
    if (step == 3) {
        EXPECT_EQ(link.receiver.store.get(id).status, 4);
        EXPECT_FALSE(std::filesystem::exists(link.receiver.store.path_for(id)));
    }
    // Once told, the peer stops waiting too.
    Side& peer = step == 3 ? link.sender : link.receiver;
    deliver(waiting, peer, step == 3 ? kReceiver : kSender);
    const std::vector<std::string> told =
        step == 0 ? std::vector<std::string>{} : std::vector<std::string>{"cancelled: stalled"};
    EXPECT_EQ(peer.failed(), told);
    waiting.manager.tick(bound * 2);
    EXPECT_EQ(waiting.failed().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, TransferStalls,
    testing::Values(StallCase{"OfferNeverAnswered", 0, "offer not answered", TransferManager::kOfferSeconds},
                    StallCase{"NoRoomToSend", 1, "stalled", TransferManager::kStallSeconds},
                    StallCase{"EndNeverAnswered", 2, "arrival not confirmed", TransferManager::kStallSeconds},
                    StallCase{"NoChunkArrives", 3, "stalled", TransferManager::kStallSeconds}),
    [](const testing::TestParamInfo<StallCase>& param_info) { return std::string(param_info.param.name); });

// Transfers with one peer share its link: one that waits while another
// moves is not stalled, and an offer keeps its own, longer wait; once nothing
// moves, both are.
TEST(TransferManager, ATransferWaitingWhileAnotherWithThePeerMovesIsNotStalled) {
    Link link(true);
    link.offer(std::string(16 * TransferManager::kChunkBytes, 'm'), "moving.bin");
    const uint64_t waiting = link.offer(std::string(1000, 'w'), "waiting.bin");
    link.exchange();
    link.exchange();
    const uint64_t unanswered = link.offer("u", "unanswered.bin");
    link.sender.outbox.clear();  // its offer waits at the receiver, as for a trust answer
    for (int i = 0; i < 3; ++i) {
        link.sender.manager.tick(TransferManager::kStallSeconds / 2);
        // Only the first file's chunks get through.
        std::deque<Frame> kept;
        for (const Frame& f : link.sender.outbox) {
            uint64_t blob = 0;
            uint64_t offset = 0;
            std::span<const uint8_t> data;
            const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(f.payload.data()), f.payload.size());
            if (f.type == FrameType::blob_chunk && murmel::decode_blob_chunk(bytes, blob, offset, data) &&
                blob == waiting)
                continue;
            if (f.type == FrameType::blob_complete) continue;
            kept.push_back(f);
        }
        link.sender.outbox = kept;
        deliver(link.sender, link.receiver, kSender);
        link.receiver.manager.tick(TransferManager::kStallSeconds / 2);
    }
    EXPECT_TRUE(link.receiver.failed().empty());
    EXPECT_FALSE(link.receiver.manager.transfers().at(waiting).finished());
    EXPECT_TRUE(link.sender.failed().empty());
    EXPECT_EQ(link.sender.manager.transfers().at(unanswered).state, murmel::TransferState::offered);
    link.receiver.manager.tick(TransferManager::kStallSeconds + 1);
    EXPECT_EQ(link.receiver.failed(), (std::vector<std::string>{"stalled", "stalled"}));
    EXPECT_TRUE(link.receiver.manager.transfers().empty());
    link.sender.room = 0;  // nothing moves on the sender's side either
    link.sender.manager.tick(TransferManager::kStallSeconds + 1);
    std::vector<std::string> sender_failed = link.sender.failed();
    std::sort(sender_failed.begin(), sender_failed.end());  // in the order of the random blob ids
    EXPECT_EQ(sender_failed, (std::vector<std::string>{"arrival not confirmed", "stalled"}));
    EXPECT_EQ(link.sender.manager.transfers().at(unanswered).state, murmel::TransferState::offered);
}

// An upload waits while a connection with the peer is in its handshake or
// its chat message has yet to go, and is offered once it can be; it fails,
// without a word to the peer that never heard of it, when no connection is
// left or it waited for kOfferSeconds.
struct WaitCase {
    const char* name;
    murmel::OfferReadiness then;  // what the transport says after the first wait
    double waited;                // seconds ticked while it says so
    const char* failure;          // nullptr: the file arrives
};

class WaitingUpload : public testing::TestWithParam<WaitCase> {};

TEST_P(WaitingUpload, IsOfferedOnceItCanBeOrFailsWithoutAWordToThePeer) {
    const WaitCase& c = GetParam();
    Link link(true);
    link.sender.readiness = murmel::OfferReadiness::later;
    const std::string bytes(70000, 'w');
    const uint64_t id = link.offer(bytes);
    link.sender.manager.tick(1.0);
    EXPECT_TRUE(link.sender.outbox.empty());
    EXPECT_EQ(link.sender.manager.transfers().at(id).state, murmel::TransferState::waiting);

    link.sender.readiness = c.then;
    link.sender.manager.tick(c.waited);
    if (c.failure != nullptr) {
        EXPECT_EQ(link.sender.failed(), std::vector<std::string>{c.failure});
        EXPECT_TRUE(link.sender.outbox.empty());
        EXPECT_TRUE(link.sender.manager.transfers().empty());
        return;
    }
    ASSERT_FALSE(link.sender.outbox.empty());
    EXPECT_EQ(link.sender.outbox.front().type, FrameType::blob_offer);
    link.exchange();
    link.exchange();
    link.sender.manager.tick(0.01);
    link.exchange();
    link.exchange();
    EXPECT_EQ(link.sender.completed(), std::vector<uint64_t>{id});
    EXPECT_EQ(read_file(link.receiver.store.path_for(id)), bytes);
    EXPECT_TRUE(link.sender.failed().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Waits, WaitingUpload,
    testing::Values(WaitCase{"ConnectionComesUp", murmel::OfferReadiness::now, 0.01, nullptr},
                    WaitCase{"ConnectionEndsInItsHandshake", murmel::OfferReadiness::never, 0.01, "peer_not_connected"},
                    WaitCase{"WaitsTooLong", murmel::OfferReadiness::later, TransferManager::kOfferSeconds,
                             "offer not sent"}),
    [](const testing::TestParamInfo<WaitCase>& param_info) { return std::string(param_info.param.name); });

// An offer still unanswered when its connection closes goes again on the
// connection that stays after a hand-over from a duplicate one (in its
// handshake, or established by the next tick). A receiver that had taken the
// first offer, and lost it with the connection, refuses the second: both
// sides say the file did not come. With no connection left it fails.
struct HandOverCase {
    const char* name;
    bool receiver_took_first;
    murmel::OfferReadiness after_the_loss;  // what the transport says at the next tick
};

class UnansweredOffer : public testing::TestWithParam<HandOverCase> {};

TEST_P(UnansweredOffer, GoesAgainOnTheConnectionAHandOverKeeps) {
    const HandOverCase& c = GetParam();
    Link link(true);
    const std::string bytes(5000, 'h');
    const uint64_t id = link.offer(bytes);
    const uint16_t stream = link.sender.outbox.front().stream;
    if (c.receiver_took_first) {
        deliver(link.sender, link.receiver, kSender);
        link.receiver.outbox.clear();  // its acceptance goes down with the connection
        link.receiver.manager.on_peer_lost(kSender, "session_lost");
    }
    link.sender.outbox.clear();
    link.sender.manager.on_peer_lost(kReceiver, "session_lost");
    EXPECT_TRUE(link.sender.failed().empty());

    link.sender.readiness = c.after_the_loss;
    link.sender.manager.tick(0.01);
    if (c.after_the_loss == murmel::OfferReadiness::never) {
        EXPECT_EQ(link.sender.failed(), std::vector<std::string>{"session_lost"});
        EXPECT_TRUE(link.sender.outbox.empty());
        EXPECT_TRUE(link.sender.manager.transfers().empty());
        return;
    }
    ASSERT_EQ(link.sender.outbox.size(), 1u);
    EXPECT_EQ(link.sender.outbox.front().type, FrameType::blob_offer);
    EXPECT_EQ(link.sender.outbox.front().stream, stream);
    for (int i = 0; i < 3; ++i) {
        link.exchange();
        link.sender.manager.tick(0.01);
    }
    link.exchange();
    if (c.receiver_took_first) {
        EXPECT_EQ(link.sender.failed(), std::vector<std::string>{"rejected: storage_error"});
        EXPECT_EQ(link.receiver.failed(), std::vector<std::string>{"session_lost"});
        EXPECT_EQ(link.receiver.store.get(id).status, static_cast<int32_t>(murmel::BlobStatus::failed));
    } else {
        EXPECT_TRUE(link.sender.failed().empty());
        EXPECT_EQ(link.sender.completed(), std::vector<uint64_t>{id});
        EXPECT_EQ(link.receiver.completed(), std::vector<uint64_t>{id});
        EXPECT_EQ(read_file(link.receiver.store.path_for(id)), bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Losses, UnansweredOffer,
                         testing::Values(HandOverCase{"FirstOfferLost", false, murmel::OfferReadiness::now},
                                         HandOverCase{"ReceiverTookTheFirst", true, murmel::OfferReadiness::now},
                                         HandOverCase{"NoConnectionLeft", false, murmel::OfferReadiness::never}),
                         [](const testing::TestParamInfo<HandOverCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// However a transfer ends, its record goes once the manager ticks (or with
// the loss that ended it): a long-running transport does not keep one for
// every file it ever sent or received.
TEST(TransferManager, NoRecordOfAFinishedTransferIsKept) {
    Link link(true);
    auto upload = [&](const std::string& name, size_t size, uint64_t message) {
        const uint64_t id = link.sender.store.import_file(link.sender.dir.write(name, std::string(size, 'x')));
        link.sender.manager.begin_upload(id, kReceiver, 7, message, name, link.sender.store.get(id));
        return id;
    };
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        upload("whole.bin", 60000, 1);
        upload("refused.bin", 10, 2);  // the receiver does not hold this message
        for (int i = 0; i < 3; ++i) {
            link.exchange();
            link.sender.manager.tick(0.01);
        }
        link.exchange();
        link.receiver.manager.tick(0.01);
        link.sender.manager.tick(0.01);
        EXPECT_TRUE(link.sender.manager.transfers().empty());
        EXPECT_TRUE(link.receiver.manager.transfers().empty());

        // One under way on both sides when the connection goes.
        upload("lost.bin", 10, 1);
        deliver(link.sender, link.receiver, kSender);
        link.receiver.outbox.clear();
        EXPECT_EQ(link.sender.manager.transfers().size(), 1u);
        EXPECT_EQ(link.receiver.manager.transfers().size(), 1u);
        link.sender.manager.on_peer_lost(kReceiver, "session_lost");
        link.receiver.manager.on_peer_lost(kSender, "session_lost");
        EXPECT_TRUE(link.receiver.manager.transfers().empty());
        // The unanswered offer ends at the next tick, with no connection left.
        link.sender.readiness = murmel::OfferReadiness::never;
        link.sender.manager.tick(0.01);
        link.sender.readiness = murmel::OfferReadiness::now;
        EXPECT_TRUE(link.sender.manager.transfers().empty());
    }
    EXPECT_EQ(link.sender.completed().size(), static_cast<size_t>(kRounds));
    EXPECT_EQ(link.receiver.completed().size(), static_cast<size_t>(kRounds));
    EXPECT_EQ(link.sender.failed().size(), 2u * kRounds);
    EXPECT_EQ(link.receiver.failed().size(), static_cast<size_t>(kRounds));
}

}  // namespace
