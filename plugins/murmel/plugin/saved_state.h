#pragma once
// The small one-line JSON text the host keeps for murmel's pane: room, scroll
// offset and the unsent composer text with its cursor and conversation.

#include <cstdint>
#include <string>
#include <string_view>

#include "murmel/app/chat_model.h"

namespace kelvane::plugin::murmel {

// JSON string escaping: backslash, tab, line feed and carriage return get
// their short escapes, the quote and every other control byte \u00XX, so the
// text is always valid JSON and holds no quote but its strings' own.
std::string escape_state_string(std::string_view text);

// {"room":..,"scroll_offset":..[,"draft":..,"cursor_byte":..[,"draft_conversation":..]]}
// The draft's conversation is written when one is selected.
std::string build_panel_state_json(const ChatModel& model, const std::string& draft, int32_t cursor);

// Readers of the first occurrence of "key" followed by ':'. The string reader
// decodes the writer's escapes (and \uXXXX); an unterminated value is not found.
[[nodiscard]] bool state_json_get_string(const char* text, const char* key, std::string* out);
[[nodiscard]] bool state_json_get_int(const char* text, const char* key, uint64_t* out);

}  // namespace kelvane::plugin::murmel
