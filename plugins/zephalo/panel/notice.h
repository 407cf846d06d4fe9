#pragma once
// What the person sees of the plug-in's answers: notifications titled
// "Zephalo". The log keeps its own lines; this is what reaches a person who
// ran a command or edited the configuration, not the log reader.
#include "plugin_support/host_api.h"
#include "plugin_support/notifier.h"

namespace kelvane::plugin::zephalo {

Notifier plugin_notifier(HostApi host);

}  // namespace kelvane::plugin::zephalo
