#pragma once
#include <cstddef>
#include <cstdint>

#include "lumetta/plugin/plugin_info.h"
#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"
#include "plugin_support/notifier.h"

namespace kelvane::plugin::lumetta {

// The plug-in's log lines, each cut (on a character boundary) to the buffer
// its message is formatted into, terminator included; uncut by default.
inline Logger plugin_log(HostApi host, size_t buffer_bytes = Logger::kUnlimited) {
    return Logger(host, kPluginName, buffer_bytes);
}

// Notifications titled "Lumetta": an answer is up for 2, a problem for 4.
inline Notifier plugin_notifier(HostApi host) {
    constexpr int32_t kAnswer = 2;
    constexpr int32_t kProblem = 4;
    return Notifier(host, "Lumetta", NoticeDurations{kAnswer, kProblem, kProblem});
}

}  // namespace kelvane::plugin::lumetta
