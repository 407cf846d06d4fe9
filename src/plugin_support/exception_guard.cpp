#include "plugin_support/exception_guard.h"

#include <exception>
#include <string>

namespace kelvane {

void log_contained_exception(const Logger& log, const char* where) noexcept {
    const char* what = "an unknown exception";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    try {
        log.error(std::string(where != nullptr ? where : "a host call") + " stopped: " + what);
    } catch (...) {
        // Out of memory even for the line: the host keeps running, unlogged.
    }
}

}  // namespace kelvane
