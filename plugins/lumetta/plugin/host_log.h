#pragma once
#include <cstddef>

#include "kelvane/plugin_api.h"

namespace kelvane::plugin::lumetta {

enum class LogLevel : uint8_t { info, warning, error };

// Formats a line into a buffer of `capacity` bytes (the terminator included;
// longer lines are cut, on a character boundary) and logs it with the plug-in's name as its source.
void log_line(KelvaneHost* host, LogLevel level, size_t capacity, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace kelvane::plugin::lumetta
