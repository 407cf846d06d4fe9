#pragma once
// The one guard at every place where the host calls into a plug-in: the
// descriptor's entries, commands and widget callbacks. No exception may cross
// that C boundary (it would end the host), so whatever a body throws is
// logged as an error with the place's name and contained there; the caller
// then gets the failure value its slot gives.
//
//   return guarded(log, "create_panel", -1, [&] { return object.create_panel(); });

#include <type_traits>
#include <utility>

#include "plugin_support/logger.h"

namespace kelvane {

// Logs the exception being handled as "<where> stopped: <what>". Only to be
// called from a catch block; never throws, also when the log line cannot be
// built.
void log_contained_exception(const Logger& log, const char* where) noexcept;

// What the exception being handled says: its what() for a standard exception,
// else "an unknown exception". Only to be called from a catch block; the text
// lives as long as the exception does.
const char* handled_exception_text() noexcept;

// body's result, or `failure` when body throws.
template <class R, class F>
R guarded(const Logger& log, const char* where, R failure, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        log_contained_exception(log, where);
        return failure;
    }
}

// For bodies without a result.
template <class F>
void guarded(const Logger& log, const char* where, F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (...) {
        log_contained_exception(log, where);
    }
}

}  // namespace kelvane
