/*
 * Sends each message to the host log at its level with the prefix in front, reading a null prefix
 * or message as empty; the logger keeps only the prefix pointer.
 */
#include "rivulo/shell/service_log.h"

#include "rivulo/playback/host_access.h"

namespace kelvane::plugin::rivulo {

void service_log_sink(KelvaneHost* host, const char* prefix, int32_t level, const char* message) {
    host_logf(host, level, "%s%s", prefix != nullptr ? prefix : "", message != nullptr ? message : "");
}

ServiceLogger make_service_logger(KelvaneHost* host, const char* prefix) {
    return [host, prefix](int32_t level, const char* message) { service_log_sink(host, prefix, level, message); };
}

}  // namespace kelvane::plugin::rivulo
