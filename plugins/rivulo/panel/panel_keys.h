#pragma once
// What a bound key does, what a part did with it, and which widget had the
// focus when it came. Each area of the panel has its own key map; the panel
// asks them in a fixed order, so a key an area leaves alone reaches the next.
#include <cstdint>

namespace kelvane::plugin::rivulo {

enum class PanelKey : uint8_t {
    // every view
    slash_search,
    open_search,
    submit_from_input,
    // the search view
    close_search,
    cycle_provider,
    library_only,
    live_only,
    submit_or_play,
    add_result,
    // the other views
    back,
    tab,
    activate_row,
    toggle_sidebar,
    add_to_queue,
    remove_from_queue,
    // transport
    play_pause,
    next,
    previous,
    shuffle,
    repeat,
    quality,
    mute,
    paste_url,
    // volume and seeking
    volume_up,
    volume_down,
    seek_back,
    seek_forward,
};

// Used the key, left it to the host, or left it to the areas after its own.
enum class KeyOutcome : uint8_t { used, left_to_host, next_area };

// Which widget has the focus, read once per key.
struct KeyFocus {
    bool input = false;
    bool library = false;
    bool browse = false;
    bool results = false;
    bool queue = false;
    bool list = false;     // any of the four lists
    bool control = false;  // a button, slider, dropdown or checkbox
};

// The key also works with further modifiers held.
inline constexpr bool kExtraModsToo = true;

}  // namespace kelvane::plugin::rivulo
