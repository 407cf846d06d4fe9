#include "plugin_support/exception_guard.h"

#include <exception>
#include <string>

namespace kelvane {

const char* handled_exception_text() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "an unknown exception";
}

void log_contained_exception(const Logger& log, const char* where) noexcept {
    const char* what = handled_exception_text();
    try {
        log.error(std::string(where != nullptr ? where : "a host call") + " stopped: " + what);
    } catch (...) {
        // Out of memory even for the line: the host keeps running, unlogged.
    }
}

}  // namespace kelvane
