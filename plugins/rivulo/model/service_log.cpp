#include "rivulo/model/service_log.h"

#include "rivulo/model/plugin_log.h"

namespace kelvane::plugin::rivulo {

void service_log_sink(HostApi host, const char* prefix, int32_t level, const char* message) {
    plugin_logger(host)
        .sub(prefix != nullptr ? prefix : "")
        .write(log_level_from_int(level), message != nullptr ? message : "");
}

ServiceLogger make_service_logger(HostApi host, const char* prefix) {
    // Made once: the lines of a busy worker cost no more than the formatting.
    Logger log = plugin_logger(host).sub(prefix != nullptr ? prefix : "");
    return [log](int32_t level, const char* message) {
        log.write(log_level_from_int(level), message != nullptr ? message : "");
    };
}

}  // namespace kelvane::plugin::rivulo
