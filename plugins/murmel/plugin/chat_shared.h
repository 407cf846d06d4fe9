#pragma once
// What every part of the chat application shares: the host, murmel's log
// in it and its notifications titled "Murmel" (all set by init, empty
// before), and the chat model the panel shows. Each part changes the model
// only through the model's own operations. Host thread only.

#include "murmel/app/chat_model.h"
#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"
#include "plugin_support/notifier.h"

namespace kelvane::plugin::murmel {

struct ChatShared {
    HostApi host;
    Logger log;
    // No durations by level: each of murmel's notices names its own.
    Notifier notices;
    ChatModel model;
};

}  // namespace kelvane::plugin::murmel
