#include "rivulo/model/plugin_log.h"

namespace kelvane::plugin::rivulo {

Logger plugin_logger(HostApi host) {
    return Logger(host, kPluginName, kLogLineBytes);
}

}  // namespace kelvane::plugin::rivulo
