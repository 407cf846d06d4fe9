#pragma once
// What every part of the chat application shares: the host and murmel's log
// in it (both set by init, empty before), and the chat model the panel
// shows. Each part changes the model only through the model's own
// operations. Host thread only.

#include <cstdint>
#include <string>

#include "murmel/app/chat_model.h"
#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"

namespace kelvane::plugin::murmel {

struct ChatShared {
    // A notification titled "Murmel"; nothing on a host without them.
    void notify(const std::string& message, const char* level, int32_t duration) const;

    HostApi host;
    Logger log;
    ChatModel model;
};

}  // namespace kelvane::plugin::murmel
