#pragma once
// The small one-line JSON text the host keeps for murmel's pane: room, scroll
// offset and the unsent composer text with its cursor and conversation.

#include <cstdint>
#include <string>

#include "murmel/app/chat_model.h"

namespace kelvane::plugin::murmel {

// {"room":..,"scroll_offset":..[,"draft":..,"cursor_byte":..[,"draft_conversation":..]]}
// The draft's conversation is written when one is selected. Strings are
// escaped so that no value holds a quote or reads as a key (the readers'
// plain search would take it for one): JsonEscapeStyle::no_quotes.
std::string build_panel_state_json(const ChatModel& model, const std::string& draft, int32_t cursor);

// Readers of the first occurrence of "key" followed by ':'. The string reader
// decodes every JSON escape (decode_json_string) and gives UTF-8 (U+FFFD for
// each ill-formed part); an unterminated value is not found. The number
// reader takes an unsigned integer (leading_uint64, number_text.h): held at
// the bounds, so a negative one reads 0 rather than wrapping round to a
// number near 2^64; a value without digits reads 0.
[[nodiscard]] bool state_json_get_string(const char* text, const char* key, std::string* out);
[[nodiscard]] bool state_json_get_int(const char* text, const char* key, uint64_t* out);

}  // namespace kelvane::plugin::murmel
