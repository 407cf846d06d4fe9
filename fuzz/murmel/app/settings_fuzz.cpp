// murmel's texts kept by the host: its configuration section and a pane's
// saved state, both read from the whole input. The section is read and
// written back as the plug-in does at start; the state is restored the way
// the panel restores it and written again. What was read must come back from
// what was written.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz/support/fuzz_text.h"
#include "murmel/app/chat_config.h"
#include "murmel/app/chat_model.h"
#include "murmel/app/utf8_cursor.h"
#include "murmel/plugin/saved_state.h"

using namespace kelvane::plugin::murmel;

namespace {

using kelvane::fuzz::fail;

void check_section(const std::string& text) {
    const ChatRuntimeConfig config = read_config_json(text);
    const std::string& name = config.username;
    if (name.empty() || name.size() > kMaxUsernameBytes) fail("a user name empty or too long");
    if (!kelvane::fuzz::reference_utf8_valid(name)) fail("a user name that is not UTF-8");
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) fail("a control byte in a user name");
    }
    // Trimmed before it is cut to length, so only its start is sure to be no blank.
    if (name.front() == ' ' || name.front() == '\t') fail("a user name that starts with a blank");

    const std::string written = write_config_json(config, text);
    const ChatRuntimeConfig back = read_config_json(written);
    if (back.username != config.username || back.room != config.room ||
        back.unknown_peer_policy != config.unknown_peer_policy)
        fail("the section reads back otherwise");
    if (write_config_json(back, written) != written) fail("writing the section again changes it");

    // Every key of the section that is not murmel's own stays as it was.
    const nlohmann::json before = nlohmann::json::parse(text, nullptr, false);
    if (before.is_object()) {
        nlohmann::json after = nlohmann::json::parse(written, nullptr, false);
        nlohmann::json others = before;
        for (const char* key : {"username", "node_name", "room", "unknown_peer_policy"}) {
            others.erase(key);
            after.erase(key);
        }
        if (after != others) fail("writing the section changed another key");
    }
}

// The panel's restore, as the plug-in does it with the host's text.
struct Restored {
    std::optional<std::string> room;
    std::optional<uint64_t> scroll_offset;
    std::optional<std::string> draft;
    int32_t cursor = 0;
    uint64_t owner = 0;
};

Restored restore(const char* text) {
    Restored r;
    std::string value;
    if (state_json_get_string(text, "room", &value)) r.room = value;
    uint64_t number = 0;
    if (state_json_get_int(text, "scroll_offset", &number)) r.scroll_offset = number;
    std::string draft;
    if (!state_json_get_string(text, "draft", &draft)) return r;
    int32_t cursor = static_cast<int32_t>(draft.size());
    if (state_json_get_int(text, "cursor_byte", &number)) cursor = static_cast<int32_t>(number);
    r.cursor = clamp_to_utf8_boundary(draft, cursor);
    if (r.cursor < 0 || static_cast<size_t>(r.cursor) > draft.size()) fail("a cursor off the draft");
    // The draft's start is a boundary even where stray bytes begin it.
    if (r.cursor > 0 && static_cast<size_t>(r.cursor) < draft.size() &&
        (static_cast<unsigned char>(draft[static_cast<size_t>(r.cursor)]) & 0xC0) == 0x80)
        fail("a cursor inside a character");
    if (!state_json_get_int(text, "draft_conversation", &r.owner)) r.owner = 0;
    r.draft = std::move(draft);
    return r;
}

void check_state(const std::string& text) {
    const Restored read = restore(text.c_str());
    ChatModel model;
    ChatRuntimeConfig config = model.config();
    if (read.room) config.room = *read.room;
    model.set_config(config);
    model.select_conversation(read.owner);
    if (read.scroll_offset) model.set_scroll_offset(static_cast<int32_t>(*read.scroll_offset));
    const std::string draft = read.draft.value_or("");

    const std::string written = build_panel_state_json(model, draft, read.cursor);
    const Restored back = restore(written.c_str());
    if (back.room != model.config().room) fail("the room reads back otherwise");
    if (back.scroll_offset != static_cast<uint64_t>(model.scroll_offset()))
        fail("the scroll offset reads back otherwise");
    if (back.draft.value_or("") != draft) fail("the draft reads back otherwise");
    if (!draft.empty() && (back.cursor != read.cursor || back.owner != read.owner))
        fail("the cursor reads back otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The host hands both texts as C strings.
    const std::string_view input = kelvane::fuzz::as_text(data, size);
    const std::string text = kelvane::fuzz::c_string(input);
    check_section(text);
    check_state(text);
    return 0;
}
