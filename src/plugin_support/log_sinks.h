#pragma once
// Places other than the host log that a Logger can write to (see LogSink).
#include <functional>
#include <string>

#include "plugin_support/logger.h"

namespace kelvane {

// Standard error: `prefix`, the line and a line break, in one write so that
// the lines of several threads never interleave. The level is not shown.
LogSink stderr_log_sink(std::string prefix);

// A callback that takes a level as a number (0 info, 1 warning, 2 error) and
// a NUL-terminated line, as the services' loggers do. An empty callback gives
// an empty sink: the logger then logs nothing.
LogSink level_callback_sink(std::function<void(int level, const char* line)> callback);

}  // namespace kelvane
