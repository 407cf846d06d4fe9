#pragma once
#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"

namespace kelvane::plugin::zephalo {

// The plug-in's name: its configuration section and the source of its log lines.
inline constexpr const char* kPluginName = "zephalo";

// Every zephalo line goes out under the plug-in's name. The lines are short
// and formatted (and cut) where they are made, so the logger cuts nothing.
inline Logger plugin_logger(HostApi host) {
    return Logger(host, kPluginName);
}

}  // namespace kelvane::plugin::zephalo
