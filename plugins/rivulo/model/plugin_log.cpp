#include "rivulo/model/plugin_log.h"

namespace kelvane::plugin::rivulo {
namespace {

constexpr int32_t kNotificationMs = 6000;

}  // namespace

Logger plugin_logger(HostApi host) {
    return Logger(host, kPluginName, kLogLineBytes);
}

void notify_person(HostApi host, const char* level, const std::string& text) {
    host.show_notification("Rivulo", text.c_str(), level, kNotificationMs, 0);
}

}  // namespace kelvane::plugin::rivulo
