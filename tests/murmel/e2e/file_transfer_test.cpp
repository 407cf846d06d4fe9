// A 2 MiB file alice sends while bob's machine stalls part-way (he reads
// nothing more) or dies outright, and bob starts again: the file arrives byte
// for byte, or both cards say that it did not. Neither card is left saying
// the file is on its way. A stall that outlasts alice's keep-alive, or alice
// killed while bob stalls, and bob then going on: the file arrives, and both
// cards say so, live and after both start again. Alice gone in the middle:
// bob's card says so, and to ask her for the file again.
#include <gmock/gmock.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "murmel/e2e/e2e_fixture.h"
#include "tests/murmel/support/pattern_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace murmel_e2e {
namespace {

using kelvane::test_support::read_file;
using kelvane::test_support::wait_until;
using murmel_test::pattern_bytes;

constexpr const char* kFile = "file.bin";
constexpr size_t kBytes = 2 * 1024 * 1024;
constexpr const char* kSeparator = " \xE2\x80\xA2 ";
// Both hosts give a silent peer up after this much frame time (longer when a
// loaded machine draws fewer frames) instead of murmel's 15 s: what these
// tests wait for is that it happens, not how long it takes. murmel's own
// keep-alive is tested on a scripted clock.
constexpr const char* kKeepAliveSeconds = "5";
// Generous: a stalled peer is given up within the keep-alive, and a loaded
// machine draws frames slowly.
constexpr std::chrono::seconds kStalledPeerWait{240};

// The text of the file card in a panel tree ("file.bin • 2.0 MiB • ..."); empty
// when there is none.
std::string file_card(const std::string& tree) {
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("text_block #") == std::string::npos) continue;
        const size_t start = line.find(std::string("\"") + kFile + kSeparator);
        if (start == std::string::npos) continue;
        const size_t end = line.find('"', start + 1);
        if (end != std::string::npos) return line.substr(start + 1, end - start - 1);
    }
    return {};
}

bool ends_with_status(const std::string& card, const std::string& status) {
    const std::string tail = kSeparator + status;
    return card.size() >= tail.size() && card.compare(card.size() - tail.size(), tail.size(), tail) == 0;
}

// Still on its way: "Uploading • N%" or "Downloading • N%".
bool in_flight(const std::string& card) {
    return card.find("Uploading") != std::string::npos || card.find("Downloading") != std::string::npos;
}

// Bob draws few frames a second, so that his reading of the file takes long
// enough to be caught part-way.
class FileToAStallingPeer : public TwoHosts {
protected:
    PeerSetup setup_for(const std::string& name) override {
        PeerSetup setup = TwoHosts::setup_for(name);
        setup.keepalive = kKeepAliveSeconds;
        if (name == "bob") setup.fps = 10;
        return setup;
    }

    // Alice drops the file on her panel; true once bob has written part of it.
    bool send_until_bob_has_part(const std::string& bytes) {
        const std::string path = dir_.write(kFile, bytes);
        if (!alice_->ok("drop 0 " + quoted(path))) return false;
        const std::string db = chat_database(bob_->murmel_dir());
        if (db.empty()) return false;
        const std::string blobs = db.substr(0, db.rfind('.')) + "_blobs";
        return wait_until([&] {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(blobs, error)) {
                if (entry.path().filename().string().rfind("blob_", 0) != 0) continue;
                const auto size = std::filesystem::file_size(entry.path(), error);
                if (!error && size > 0) return true;
            }
            return false;
        });
    }

    // Bob is started again on his folders; then both cards settle and are
    // checked: the whole file in bob's downloads and no status on either
    // card, or alice's saying "Transfer failed" and bob's "Unavailable" (or
    // "Transfer failed").
    void restart_bob_and_check(const std::string& bytes) {
        DevhostPeer& b = start_bob();
        ASSERT_TRUE(b.select_conversation("alice")) << b.transcript();
        DevhostPeer& a = *alice_;
        std::string alice_card;
        std::string bob_card;
        ASSERT_TRUE(wait_until(
            [&] {
                alice_card = file_card(a.tree());
                bob_card = file_card(b.tree());
                return !alice_card.empty() && !bob_card.empty() && !in_flight(alice_card) && !in_flight(bob_card);
            },
            kStalledPeerWait))
            << "alice: " << alice_card << "\nbob: " << bob_card << a.transcript() << b.transcript();

        std::printf("alice's card: %s\nbob's card: %s\n", alice_card.c_str(), bob_card.c_str());
        const std::string shown_whole = std::string(kFile) + kSeparator + "2.0 MiB";
        const bool arrived = read_file(b.downloads() + "/" + kFile) == bytes;
        if (arrived) {
            EXPECT_EQ(alice_card, shown_whole);
            EXPECT_EQ(bob_card, shown_whole);
        } else {
            EXPECT_TRUE(ends_with_status(alice_card, "Transfer failed")) << alice_card;
            EXPECT_TRUE(ends_with_status(bob_card, "Unavailable") || ends_with_status(bob_card, "Transfer failed"))
                << bob_card;
            EXPECT_THAT(b.tree(), testing::Not(testing::HasSubstr("canvas #")));
        }
        stop(alice_);
        stop(bob_);
    }

    // Waits until bob's downloads hold the file byte for byte.
    bool bob_has_it_whole(const std::string& bytes) {
        return wait_until([&] { return read_file(bob_->downloads() + "/" + kFile) == bytes; }, kStalledPeerWait);
    }

    // Both panels show the card of a file that arrived; the cards as last
    // seen go into `shown` for a failure message.
    bool both_cards_say_it_arrived(std::string& shown) {
        const std::string whole = std::string(kFile) + kSeparator + "2.0 MiB";
        return wait_until(
            [&] {
                const std::string alice_card = file_card(alice_->tree());
                const std::string bob_card = file_card(bob_->tree());
                shown = "alice: " + alice_card + "\nbob: " + bob_card + "\n";
                return alice_card == whole && bob_card == whole;
            },
            kStalledPeerWait);
    }

    // Both start again on their folders: the cards say the same from the stores.
    void restart_both_and_expect_arrived() {
        if (alice_) stop(alice_);
        if (bob_) stop(bob_);
        start_alice();
        start_bob();
        ASSERT_TRUE(alice_->select_conversation("bob")) << alice_->transcript();
        ASSERT_TRUE(bob_->select_conversation("alice")) << bob_->transcript();
        std::string shown;
        EXPECT_TRUE(both_cards_say_it_arrived(shown)) << shown;
        stop(alice_);
        stop(bob_);
    }
};

TEST_F(FileToAStallingPeer, StallsPartWayThenIsKilledAndStartsAgain) {
    start_chatting();
    if (HasFatalFailure()) return;
    const std::string bytes = pattern_bytes(kBytes);
    ASSERT_TRUE(send_until_bob_has_part(bytes)) << alice_->transcript() << bob_->transcript();
    ASSERT_TRUE(bob_->freeze());
    // Alice goes on until she has queued all she can for bob, or has given
    // up on him; her card may not call the file sent meanwhile unless bob has it.
    DevhostPeer& a = *alice_;
    std::string alice_card;
    ASSERT_TRUE(wait_until(
        [&] {
            alice_card = file_card(a.tree());
            return !alice_card.empty() &&
                   (!in_flight(alice_card) || ends_with_status(alice_card, "Uploading \xE2\x80\xA2 100%"));
        },
        kStalledPeerWait))
        << alice_card << a.transcript();
    std::printf("alice's card while bob stalls: %s\n", alice_card.c_str());
    bob_->kill();
    restart_bob_and_check(bytes);
}

TEST_F(FileToAStallingPeer, IsKilledMidTransferAndStartsAgain) {
    start_chatting();
    if (HasFatalFailure()) return;
    const std::string bytes = pattern_bytes(kBytes);
    ASSERT_TRUE(send_until_bob_has_part(bytes)) << alice_->transcript() << bob_->transcript();
    bob_->kill();
    restart_bob_and_check(bytes);
}

// Bob's host stops reading (a closed lid) until alice's keep-alive gives him
// up, then goes on and takes the rest from his socket: the file is whole at
// bob, and his answer, lost with the connection alice closed, comes again
// when they next connect.
TEST_F(FileToAStallingPeer, PausedPastTheKeepAliveThenGoesOnAndBothSayItArrived) {
    start_chatting();
    if (HasFatalFailure()) return;
    const std::string bytes = pattern_bytes(kBytes);
    ASSERT_TRUE(send_until_bob_has_part(bytes)) << alice_->transcript() << bob_->transcript();
    ASSERT_TRUE(bob_->freeze());
    // The stall lasts until alice has given bob's connection up.
    ASSERT_TRUE(alice_->wait_log("session_closed reason=keepalive_timeout", 240)) << alice_->transcript();
    ASSERT_TRUE(bob_->thaw());
    ASSERT_TRUE(bob_has_it_whole(bytes)) << bob_->transcript();
    std::string shown;
    ASSERT_TRUE(both_cards_say_it_arrived(shown)) << shown;
    restart_both_and_expect_arrived();
}

// Alice's host is killed once her card shows every byte queued, while bob's
// is stopped; bob goes on, has the file and quits; both start again: bob's
// answer, kept across his restart, reaches alice's new run.
TEST_F(FileToAStallingPeer, SenderKilledAtFullUploadWhileThePeerIsPausedBothSayItArrivedAfterRestarts) {
    start_chatting();
    if (HasFatalFailure()) return;
    const std::string bytes = pattern_bytes(kBytes);
    ASSERT_TRUE(send_until_bob_has_part(bytes)) << alice_->transcript() << bob_->transcript();
    ASSERT_TRUE(bob_->freeze());
    DevhostPeer& a = *alice_;
    std::string alice_card;
    ASSERT_TRUE(wait_until(
        [&] {
            alice_card = file_card(a.tree());
            return ends_with_status(alice_card, "Uploading \xE2\x80\xA2 100%");
        },
        kStalledPeerWait))
        << alice_card << a.transcript();
    // Queued is not yet handed to the system: a few more of alice's frames
    // pass what she holds on to her socket, where it outlives her process.
    ASSERT_TRUE(a.ok("frames 10")) << a.transcript();
    alice_->kill();
    ASSERT_TRUE(bob_->thaw());
    ASSERT_TRUE(bob_has_it_whole(bytes)) << bob_->transcript();
    stop(bob_);
    start_alice();
    start_bob();
    ASSERT_TRUE(alice_->select_conversation("bob")) << alice_->transcript();
    ASSERT_TRUE(bob_->select_conversation("alice")) << bob_->transcript();
    std::string shown;
    ASSERT_TRUE(both_cards_say_it_arrived(shown)) << shown;
    restart_both_and_expect_arrived();
}

// Alice pumps her chunks at 5 frames a second, so that a 16 MiB file takes
// far longer than the few commands between bob's first bytes and her end.
class FileFromASenderThatLeaves : public TwoHosts {
protected:
    PeerSetup setup_for(const std::string& name) override {
        PeerSetup setup = TwoHosts::setup_for(name);
        if (name == "alice") setup.fps = 5;
        return setup;
    }
};

// Alice's host ends (killed, as a closed laptop's program would be) while
// bob receives: his card says why the file did not come and what to do,
// unless the file arrived whole after all.
TEST_F(FileFromASenderThatLeaves, TheReceiversCardSaysTheSenderLeftAndToAskAgain) {
    start_chatting();
    if (HasFatalFailure()) return;
    const std::string bytes = pattern_bytes(16u << 20);
    const std::string path = dir_.write("big.bin", bytes);
    ASSERT_TRUE(alice_->ok("drop 0 " + quoted(path))) << alice_->transcript();
    DevhostPeer& b = *bob_;
    ASSERT_TRUE(b.wait("big.bin" + std::string(kSeparator) + "16 MiB" + kSeparator + "Downloading")) << b.transcript();
    alice_->kill();
    std::string card;
    ASSERT_TRUE(wait_until(
        [&] {
            const std::string tree = b.tree();
            const size_t at = tree.find("\"big.bin" + std::string(kSeparator));
            card = at == std::string::npos ? std::string() : tree.substr(at + 1, tree.find('"', at + 1) - at - 1);
            return !card.empty() && !in_flight(card);
        },
        kStalledPeerWait))
        << card << b.transcript();
    std::printf("bob's card once alice is gone: %s\n", card.c_str());
    if (read_file(b.downloads() + "/big.bin") == bytes) return;
    EXPECT_TRUE(ends_with_status(card,
                                 "Transfer failed \xE2\x80\xA2 alice left before it was whole; ask alice to "
                                 "send it again"))
        << card;
    stop(bob_);
}

}  // namespace
}  // namespace murmel_e2e
