#pragma once
// Owners of the bridge's result sets, so that every path that obtained a set
// releases it exactly once.

#include <memory>

#include "dusklet/dusklet.h"

namespace kelvane::plugin::rivulo {

struct SearchSetFree {
    void operator()(sp_search_result* set) const { sp_search_result_free(set); }
};
struct PlaylistSetFree {
    void operator()(sp_playlist_result* set) const { sp_playlist_result_free(set); }
};
struct TrackSetFree {
    void operator()(sp_playlist_tracks* set) const { sp_playlist_tracks_free(set); }
};

using SearchSet = std::unique_ptr<sp_search_result, SearchSetFree>;
using PlaylistSet = std::unique_ptr<sp_playlist_result, PlaylistSetFree>;
using TrackSet = std::unique_ptr<sp_playlist_tracks, TrackSetFree>;

// A set's text, with null read as empty.
inline const char* set_text(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace kelvane::plugin::rivulo
