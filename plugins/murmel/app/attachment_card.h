#pragma once
// What an attachment's card says of its file: on its way, there, or not
// coming. A card never looks like a received file unless the whole file is in
// the store.

#include <cstdint>
#include <string>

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

// What the card of a file from `sender` says beside "Transfer failed", for
// the transport's reason: why it stopped (the sender left, the connection was
// lost, it could not be saved here ...) and what to do about it.
std::string incoming_failure_note(const std::string& reason, const std::string& sender);

}  // namespace kelvane::plugin::murmel
