#pragma once
#include <cstddef>

#include "lumetta/plugin/plugin_info.h"
#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"

namespace kelvane::plugin::lumetta {

// The plug-in's log lines, each cut (on a character boundary) to the buffer
// its message is formatted into, terminator included.
inline Logger plugin_log(HostApi host, size_t buffer_bytes) {
    return Logger(host, kPluginName, buffer_bytes);
}

}  // namespace kelvane::plugin::lumetta
