#pragma once
// Cycling through the content services and naming them. The names are also
// what the saved panel state stores under "search_provider".

#include "rivulo/model/search_result.h"

namespace kelvane::plugin::rivulo {

// YouTube, Twitch, SoundCloud, Spotify, and back to YouTube; any unknown value
// goes to YouTube.
ProviderKind next_provider_kind(ProviderKind kind);

// "YouTube", "Twitch", "SoundCloud", "Spotify"; "Unknown" for any other value.
const char* provider_kind_name(ProviderKind kind);

}  // namespace kelvane::plugin::rivulo
