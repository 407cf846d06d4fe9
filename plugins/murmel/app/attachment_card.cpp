#include "murmel/app/attachment_card.h"

namespace kelvane::plugin::murmel {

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

}  // namespace kelvane::plugin::murmel
