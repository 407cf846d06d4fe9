/*
 * Steps through the four provider kinds in a fixed cycle and names each one, sending any value
 * outside the enum back to YouTube and naming it Unknown.
 */
#include "rivulo/search/provider_kind_names.h"

namespace kelvane::plugin::rivulo {

ProviderKind next_provider_kind(ProviderKind kind) {
    switch (kind) {
        case ProviderKind::youtube:
            return ProviderKind::twitch;
        case ProviderKind::twitch:
            return ProviderKind::soundcloud;
        case ProviderKind::soundcloud:
            return ProviderKind::spotify;
        default:
            return ProviderKind::youtube;
    }
}

const char* provider_kind_name(ProviderKind kind) {
    switch (kind) {
        case ProviderKind::youtube:
            return "YouTube";
        case ProviderKind::twitch:
            return "Twitch";
        case ProviderKind::soundcloud:
            return "SoundCloud";
        case ProviderKind::spotify:
            return "Spotify";
    }
    // Reached only by a value cast from outside the four enumerators, as the switch has no
    // default.
    return "Unknown";
}

}  // namespace kelvane::plugin::rivulo
