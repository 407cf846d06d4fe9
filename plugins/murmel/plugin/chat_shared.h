#pragma once
// How every part of the chat application speaks to the host: the host
// itself, murmel's log in it and its notifications titled "Murmel" (all set
// by init, empty before). The chat model is not here: ChatApp holds it, hands
// it read-only to the parts that only read it, and changeable to the one
// part that owns each kind of change. Host thread only.

#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"
#include "plugin_support/notifier.h"

namespace kelvane::plugin::murmel {

struct ChatShared {
    HostApi host;
    Logger log;
    // No durations by level: each of murmel's notices names its own.
    Notifier notices;
};

}  // namespace kelvane::plugin::murmel
