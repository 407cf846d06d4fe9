#pragma once
// What an attachment's card says of its file: on its way, there, or not
// coming. A card never looks like a received file unless the whole file is in
// the store.

#include <cstdint>

#include "murmel/app/chat_model.h"
#include "murmel/store/blob_store.h"

namespace kelvane::plugin::murmel {

// A transfer under way in this run, as its progress reports tell it.
struct LiveTransfer {
    bool incoming = false;
    float fraction = 0.0f;
};

// The transfer state of a card whose blob has no transfer under way, from
// the blob's row and whether its whole file is in the store (`whole`):
// - own attachment: "Unavailable" when the file is gone, "Transfer failed"
//   while the peer never confirmed the upload, else nothing;
// - a peer's attachment: nothing only for a received blob whose whole file is
//   there, "Unavailable" for everything else (never offered, refused, cut
//   off, or left unfinished by an earlier run).
int32_t settled_transfer_state(int32_t role, const BlobRecord& record, bool whole);

}  // namespace kelvane::plugin::murmel
