#pragma once
// Turning chat messages into the display records the model keeps, and what
// a message says of itself (its first text, its sender, its attachment type).

#include <cstdint>
#include <string>
#include <string_view>

#include "murmel/app/chat_model.h"
#include "murmel/protocol/chat_records.h"

namespace kelvane::plugin::murmel {

// The view of a message as this node shows it; transfer and preview fields
// stay 0 for the caller to fill.
MessageView make_message_view(const ChatMessage& message, uint64_t own_node_id);

// The id of the next message this node creates (random, so that two nodes
// never pick the same one).
uint64_t next_message_id();

// The creation time of the next message this node creates: the clock in
// milliseconds, stamped by MessageTimes.
int64_t next_message_time();

// A message of one text part, Sending.
ChatMessage make_text_message(uint64_t id, uint64_t conversation_id, uint64_t sender, const std::string& name,
                              const std::string& text, int64_t created_at_ms);

// The text of the first text or notice part; empty when there is none.
std::string first_text_of(const ChatMessage& message);

// What a conversation's row shows of its newest message: its text, else the
// name of the file or picture it carries ("[File]" and the like for one
// without a name); empty only for a message that holds neither.
std::string row_preview_of(const ChatMessage& message);

// The name, or "unknown" when it is empty.
std::string sender_display_name(std::string_view name);

// Only the types the preview generator can decode.
bool is_image_mime(std::string_view mime);

// The MIME type of an attached file, from the text after the last point.
std::string mime_from_extension(std::string_view name);

}  // namespace kelvane::plugin::murmel
