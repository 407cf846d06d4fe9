#pragma once
// Titles, names and labels that come from outside (yt-dlp, the web services,
// the music bridge) are kept only as long as a panel could ever show them. A
// page or a service can send a title of megabytes; kept whole it would be
// copied into every widget write of every frame.
#include <cstddef>
#include <string>

#include "rivulo/model/search_result.h"

namespace kelvane::plugin::rivulo {

// Far more than a panel line shows: 128 characters of four bytes each.
inline constexpr size_t kDisplayTextBytes = 512;

// Cuts `text` to kDisplayTextBytes, never inside a character.
void cut_display_text(std::string& text);

// The texts of a search result (title, subtitle, description, badge); its
// addresses and id stay whole.
void cut_display_texts(SearchResult& result);

}  // namespace kelvane::plugin::rivulo
