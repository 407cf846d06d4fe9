/*
 * Builds rivulo's logger and its two notifiers from the host API, each with a fixed source or
 * title.
 */
#include "rivulo/model/plugin_log.h"

namespace kelvane::plugin::rivulo {
namespace {

// Milliseconds, applied to every notice level through NoticeDurations::all.
constexpr int32_t kNotificationMs = 6000;
constexpr int32_t kSpotifyNotificationMs = 5000;

}  // namespace

Logger plugin_logger(HostApi host) {
    return Logger(host, kPluginName, kLogLineBytes);
}

Notifier plugin_notifier(HostApi host) {
    return Notifier(host, "Rivulo", NoticeDurations::all(kNotificationMs));
}

Notifier spotify_notifier(HostApi host) {
    return Notifier(host, "Spotify", NoticeDurations::all(kSpotifyNotificationMs));
}

}  // namespace kelvane::plugin::rivulo
