#pragma once
// The chat message that carries a stored file to a peer, as the application
// writes it before it offers the file.

#include <cstdint>
#include <string>

#include "murmel/protocol/chat_records.h"
#include "murmel/store/blob_store.h"

namespace murmel_testkit {

// A new message from `sender` (named `sender_name`) to `peer`'s conversation
// with one file part naming `blob`.
kelvane::plugin::murmel::ChatMessage file_message(uint64_t sender, const std::string& sender_name, uint64_t peer,
                                                  const kelvane::plugin::murmel::BlobRecord& blob);

}  // namespace murmel_testkit
