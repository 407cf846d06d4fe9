#pragma once
// rivulo's name, its log lines and its notifications: every line goes to the
// host with the name as source, formatted into a 1024-byte buffer (a longer
// line is cut on a character boundary).
#include <cstddef>
#include <string>

#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"
#include "plugin_support/notifier.h"

namespace kelvane::plugin::rivulo {

// The plug-in's name: its configuration section and the source of its log lines.
inline constexpr const char* kPluginName = "rivulo";
inline constexpr size_t kLogLineBytes = 1024;

// A logger with "rivulo" as source and the 1024-byte line. Cheap to make; may
// be used from any thread (the host's log entries accept any thread).
Logger plugin_logger(HostApi host);

// What the person did answers where the person looks: notifications titled
// "Rivulo", 6000 at every level (the log keeps its own line beside each).
Notifier plugin_notifier(HostApi host);
// What the music-streaming login and connection say: notifications titled
// "Spotify", 5000 at every level.
Notifier spotify_notifier(HostApi host);

}  // namespace kelvane::plugin::rivulo
