#pragma once
// Which panel started the item that plays. The music-streaming backend is one
// player for the whole plug-in: only the panel that started its item reads
// the backend's position, now-playing data and play/pause state, and the
// plug-in moves the shared queue on in that panel when an item ends. The
// plug-in object owns one and hands it to every panel it opens.
#include <cstdint>

namespace kelvane::plugin::rivulo {

struct LastPlayingPanel {
    int32_t panel_id = -1;  // -1 until a panel starts an item
};

}  // namespace kelvane::plugin::rivulo
