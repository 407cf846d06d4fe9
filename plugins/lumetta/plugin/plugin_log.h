#pragma once
#include <cstddef>

#include "lumetta/plugin/plugin_info.h"
#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"

namespace kelvane::plugin::lumetta {

// The plug-in's log lines, each cut (on a character boundary) to the buffer
// its message is formatted into, terminator included; uncut by default.
inline Logger plugin_log(HostApi host, size_t buffer_bytes = Logger::kUnlimited) {
    return Logger(host, kPluginName, buffer_bytes);
}

}  // namespace kelvane::plugin::lumetta
