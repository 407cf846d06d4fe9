#pragma once
// The few host calls the playback core makes itself (the locator's
// configuration read and log lines), each entry tested before it is called.
// To move onto the shared host wrapper of plugin_support once it exists.
#include <cstdint>
#include <optional>
#include <string>

#include "kelvane/plugin_api.h"

namespace kelvane::plugin::rivulo {

// The plug-in's name: its configuration section and the source of its log lines.
inline constexpr const char* kPluginName = "rivulo";

// A copy of the plug-in's configuration section; nullopt when the host has
// none or lacks the operation.
std::optional<std::string> host_plugin_config(KelvaneHost* host, const char* plugin_name);

// One log line with the plug-in's name as source: level 0 information, 1
// warning, anything else an error. Nothing when the host lacks the entry.
void host_log(KelvaneHost* host, int32_t level, const char* text);

// printf-style into a 1024-byte line; a longer line is cut on a UTF-8
// character boundary.
void host_logf(KelvaneHost* host, int32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace kelvane::plugin::rivulo
