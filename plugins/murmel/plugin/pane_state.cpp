/*
 * Writes the pane's state as one JSON text when the host asks, and reads a saved text back into
 * the profile's room, the conversations' scroll offset and the composer. save keeps its text in
 * text_, so the returned pointer stays valid until the next call; load keeps the given text
 * unchanged for as_given.
 */
#include "murmel/plugin/pane_state.h"

#include <algorithm>

#include "murmel/app/utf8_cursor.h"
#include "murmel/plugin/saved_state.h"

namespace kelvane::plugin::murmel {

const char* PaneState::save(int32_t pane) {
    // Pane 0, or a closed panel, gets back the text last built (or "{}"), not a new one.
    if (panel_.is_open() && pane != 0)
        text_ = build_panel_state_json(model_, composer_.text(), composer_.cursor_byte());
    return text_.c_str();
}

void PaneState::load(const char* text) {
    if (text == nullptr || *text == '\0') return;
    given_ = text;
    std::string room;
    if (state_json_get_string(text, "room", &room)) profile_.restore_room(room);
    // The panel counts in 32 bits: a larger stored number is held at the
    // largest, not wrapped round to some small one.
    auto counted = [](uint64_t n) { return static_cast<int32_t>(std::min<uint64_t>(n, INT32_MAX)); };
    uint64_t number = 0;
    if (state_json_get_int(text, "scroll_offset", &number)) conversations_.restore_scroll(counted(number));
    std::string draft;
    // Without a draft, the cursor and its conversation are not read, and the composer is left as
    // it is.
    if (!state_json_get_string(text, "draft", &draft)) return;
    int32_t cursor = static_cast<int32_t>(draft.size());
    if (state_json_get_int(text, "cursor_byte", &number)) cursor = counted(number);
    cursor = clamp_to_utf8_boundary(draft, cursor);
    uint64_t owner = 0;
    if (!state_json_get_int(text, "draft_conversation", &owner)) owner = 0;
    composer_.restore(std::move(draft), cursor, owner);
}

}  // namespace kelvane::plugin::murmel
