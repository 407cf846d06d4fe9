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

// The MIME type of an attached file, from the text after the last point.
std::string mime_from_extension(std::string_view name);

// "1023 B", "1.0 KB", "10 KB", "1.0 MB", "5120 MB".
std::string format_byte_size(uint64_t bytes);

// The small texts of a message bubble.
std::string message_meta_text(const MessageView& view);
std::string attachment_label(const MessageView& view);
std::string transfer_status_text(const MessageView& view);
// A fraction 0..1 as a whole percentage, halves away from zero (not clamped).
long progress_percent(float fraction);

// The refresh's change signatures: compared, never parsed.
std::string build_header_signature(const ChatModel& model);
std::string build_conversation_signature(const ChatModel& model);
std::string build_message_signature(const ChatModel& model);

}  // namespace kelvane::plugin::murmel
