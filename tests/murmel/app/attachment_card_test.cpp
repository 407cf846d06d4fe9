// The state a card shows for an attachment with no transfer under way.
#include <gtest/gtest.h>

#include "murmel/app/attachment_card.h"

namespace {

namespace murmel = kelvane::plugin::murmel;
using murmel::BlobStatus;

// One table row: the card owner's role, whether a blob row exists, the row's stored status,
// whether the file on disk is whole, and the state the card must show.
struct CardCase {
    int32_t role;
    bool has_row;
    BlobStatus status;
    bool whole;
    int32_t shown;
};

// In the table, kTransferNone appears only for a peer's received whole file and an own local whole
// file, and kTransferFailedState only for an own file still sending though whole; all other rows
// expect kTransferUnavailable.
TEST(AttachmentCard, ShowsAFileOnlyWhenItIsWholeAndAnUploadOnlyWhenConfirmed) {
    const CardCase cases[] = {
        // A peer's file: only a received, whole file is shown as such.
        {murmel::kRolePeer, true, BlobStatus::received, true, murmel::kTransferNone},
        {murmel::kRolePeer, true, BlobStatus::received, false, murmel::kTransferUnavailable},
        {murmel::kRolePeer, true, BlobStatus::receiving, false, murmel::kTransferUnavailable},
        {murmel::kRolePeer, true, BlobStatus::failed, false, murmel::kTransferUnavailable},
        {murmel::kRolePeer, false, BlobStatus::local, false, murmel::kTransferUnavailable},
        {murmel::kRolePeer, true, BlobStatus::local, true, murmel::kTransferUnavailable},
        {murmel::kRolePeer, true, BlobStatus::sending, true, murmel::kTransferUnavailable},
        // An own file: done once the peer confirmed it, failed while it never did.
        {murmel::kRoleOwn, true, BlobStatus::local, true, murmel::kTransferNone},
        {murmel::kRoleOwn, true, BlobStatus::sending, true, murmel::kTransferFailedState},
        {murmel::kRoleOwn, true, BlobStatus::local, false, murmel::kTransferUnavailable},
        {murmel::kRoleOwn, true, BlobStatus::sending, false, murmel::kTransferUnavailable},
        {murmel::kRoleOwn, false, BlobStatus::local, false, murmel::kTransferUnavailable},
    };
    for (const CardCase& c : cases) {
        murmel::BlobRecord record;
        // An id of 0 stands for no row; any nonzero id, here 9, stands for one.
        record.id = c.has_row ? 9 : 0;
        // The record keeps the status as its integer value, so the enum is cast.
        record.status = static_cast<int32_t>(c.status);
        // The streamed fields name the row that failed, since one loop runs every case.
        EXPECT_EQ(murmel::settled_transfer_state(c.role, record, c.whole), c.shown)
            << "role " << c.role << " row " << c.has_row << " status " << record.status << " whole " << c.whole;
    }
}

// A file from a peer that did not come whole says why, and that its sender
// must send it again.
TEST(AttachmentCard, AFailedFileFromAPeerSaysWhyAndWhatToDo) {
    // The note is chosen by reason: a failed chunk write or finalize also asks for room on the
    // disk, an unlisted reason gives only the request to resend, and an empty sender name is
    // written as "the sender".
    const struct {
        const char* reason;
        const char* sender;
        const char* note;
    } cases[] = {
        {"peer_left", "alice", "alice left before it was whole; ask alice to send it again"},
        {"session_lost", "alice", "the connection to alice was lost; ask alice to send it again"},
        {"stalled", "alice", "nothing more came from alice; ask alice to send it again"},
        {"cancelled: read_error", "alice", "alice stopped sending it; ask alice to send it again"},
        {"file not whole", "alice", "it arrived with bytes missing; ask alice to send it again"},
        {"write_chunk failed", "alice",
         "it could not be saved here; make room on the disk, then ask alice to send it again"},
        {"finalize failed", "alice",
         "it could not be saved here; make room on the disk, then ask alice to send it again"},
        {"anything else", "alice", "ask alice to send it again"},
        {"peer_left", "", "the sender left before it was whole; ask the sender to send it again"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(murmel::incoming_failure_note(c.reason, c.sender), c.note) << c.reason << " from " << c.sender;
    }
}

}  // namespace
