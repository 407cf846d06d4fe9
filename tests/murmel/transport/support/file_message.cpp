/*
 * Builds a new chat message to a peer's conversation, with a fresh random id and the current time,
 * whose only part is a file attachment naming a stored blob.
 */
#include "tests/murmel/transport/support/file_message.h"

#include "murmel/protocol/clock.h"
#include "murmel/protocol/random.h"

namespace murmel_testkit {

namespace murmel = kelvane::plugin::murmel;

murmel::ChatMessage file_message(uint64_t sender, const std::string& sender_name, uint64_t peer,
                                 const murmel::BlobRecord& blob) {
    murmel::ChatMessage message;
    message.id = murmel::random_id();
    message.conversation_id = peer;
    message.sender_node_id = sender;
    message.sender_name = sender_name;
    message.created_at_ms = murmel::now_ms();
    murmel::Attachment attachment;
    attachment.blob_id = blob.id;
    attachment.mime = blob.mime_type;
    // Blob id, mime type, size and file name come from the blob record, with the size widened to
    // uint64_t.
    attachment.size = static_cast<uint64_t>(blob.byte_size);
    attachment.text = blob.filename;
    message.parts.emplace_back(murmel::FilePart{attachment});
    return message;
}

}  // namespace murmel_testkit
