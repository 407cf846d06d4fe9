#include "murmel/plugin/saved_state.h"

#include <optional>

#include "plugin_support/number_text.h"
#include "plugin_support/state_json.h"
#include "plugin_support/utf8_repair.h"

namespace kelvane::plugin::murmel {

namespace {

// The rule these texts have always been read with: the first "key" anywhere
// (also inside another value), the next colon after it, then JSON white space.
constexpr JsonLookup kLookup{JsonKeyMatch::next_colon, kJsonSpace};

}  // namespace

std::string build_panel_state_json(const ChatModel& model, const std::string& draft, int32_t cursor) {
    // The readers search for quoted keys anywhere, so no value may show one.
    StateJsonWriter writer{"room", "scroll_offset", "draft", "cursor_byte", "draft_conversation"};
    writer.add_string("room", model.config().room).add_int("scroll_offset", model.scroll_offset());
    if (!draft.empty()) {
        writer.add_string("draft", draft).add_int("cursor_byte", cursor);
        if (model.selected_conversation_id() != 0)
            writer.add_unsigned("draft_conversation", model.selected_conversation_id());
    }
    return writer.finish();
}

bool state_json_get_string(const char* text, const char* key, std::string* out) {
    if (text == nullptr || key == nullptr || out == nullptr) return false;
    std::optional<JsonStringValue> value = json_find_string_value(text, key, kLookup);
    if (!value || !value->closed) return false;
    // The room and the draft go to widgets and back into this text, both UTF-8.
    *out = utf8_is_valid(value->text) ? std::move(value->text) : utf8_repaired(value->text);
    return true;
}

bool state_json_get_int(const char* text, const char* key, uint64_t* out) {
    if (text == nullptr || key == nullptr || out == nullptr) return false;
    const std::optional<std::string_view> value = json_find_value(text, key, kLookup);
    if (!value) return false;
    // As strtoull, a key with no digits after its colon reads 0.
    *out = leading_uint64(*value).value_or(0);
    return true;
}

}  // namespace kelvane::plugin::murmel
