/*
 * Gives ChatMessage moves that copy its plain fields and take its name and parts, then empty those
 * two in the source.
 */
#include "murmel/protocol/chat_records.h"

#include <utility>

namespace kelvane::plugin::murmel {

ChatMessage::ChatMessage(ChatMessage&& other) noexcept
    : id(other.id),
      conversation_id(other.conversation_id),
      sender_node_id(other.sender_node_id),
      sender_name(std::move(other.sender_name)),
      created_at_ms(other.created_at_ms),
      kind(other.kind),
      parts(std::move(other.parts)),
      delivery_state(other.delivery_state) {
    // The standard leaves moved-from strings and vectors valid but unspecified; clearing them
    // makes the source empty for certain.
    other.sender_name.clear();
    other.parts.clear();
}

ChatMessage& ChatMessage::operator=(ChatMessage&& other) noexcept {
    if (this != &other) {
        id = other.id;
        conversation_id = other.conversation_id;
        sender_node_id = other.sender_node_id;
        sender_name = std::move(other.sender_name);
        created_at_ms = other.created_at_ms;
        kind = other.kind;
        parts = std::move(other.parts);
        delivery_state = other.delivery_state;
        other.sender_name.clear();
        other.parts.clear();
    }
    return *this;
}

}  // namespace kelvane::plugin::murmel
