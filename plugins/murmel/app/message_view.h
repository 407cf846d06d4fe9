#pragma once
// Turning chat messages into the display records the model keeps.

#include <cstdint>
#include <string>
#include <string_view>

#include "murmel/app/chat_model.h"
#include "murmel/protocol/chat_records.h"

namespace kelvane::plugin::murmel {

// The view of a message as this node shows it; transfer and preview fields
// stay 0 for the caller to fill.
MessageView make_message_view(const ChatMessage& message, uint64_t own_node_id);

// The text of the first text or notice part; empty when there is none.
std::string first_text_of(const ChatMessage& message);

// The name, or "unknown" when it is empty.
std::string sender_display_name(std::string_view name);

// Only the types the preview generator can decode.
bool is_image_mime(std::string_view mime);

}  // namespace kelvane::plugin::murmel
