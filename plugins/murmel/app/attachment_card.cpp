/*
 * Decides what an attachment card shows once no transfer is running, and turns a transport's
 * failure reason into a sentence telling the user what happened and what to do.
 */
#include "murmel/app/attachment_card.h"

namespace kelvane::plugin::murmel {

// A role that is neither own nor peer shows nothing. Example: an own blob still in the sending
// state with its whole file shows "Transfer failed".
int32_t settled_transfer_state(int32_t role, const BlobRecord& record, bool whole) {
    if (role == kRoleOwn) {
        if (!whole) return kTransferUnavailable;
        return record.status == static_cast<int32_t>(BlobStatus::sending) ? kTransferFailedState : kTransferNone;
    }
    if (role == kRolePeer) {
        const bool received = record.status == static_cast<int32_t>(BlobStatus::received);
        return received && whole ? kTransferNone : kTransferUnavailable;
    }
    return kTransferNone;
}

// Reasons are matched exactly, except for the "cancelled: " prefix. An unknown reason gets only
// the request part, so an empty sender gives "ask the sender to send it again".
std::string incoming_failure_note(const std::string& reason, const std::string& sender) {
    const std::string who = sender.empty() ? std::string("the sender") : sender;
    const std::string again = "ask " + who + " to send it again";
    if (reason == "peer_left") return who + " left before it was whole; " + again;
    if (reason == "session_lost") return "the connection to " + who + " was lost; " + again;
    if (reason == "stalled") return "nothing more came from " + who + "; " + again;
    if (reason.starts_with("cancelled: ")) return who + " stopped sending it; " + again;
    if (reason == "file not whole") return "it arrived with bytes missing; " + again;
    if (reason == "write_chunk failed" || reason == "finalize failed")
        return "it could not be saved here; make room on the disk, then " + again;
    return again;
}

}  // namespace kelvane::plugin::murmel
