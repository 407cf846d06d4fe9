#pragma once
// What the person sees of the plug-in's answers: a host notification under
// the plug-in's title. The log keeps its own lines; this is what reaches a
// person who ran a command or edited the configuration, not the log reader.
#include <string>

#include "plugin_support/host_api.h"

namespace kelvane::plugin::zephalo {

enum class NoticeLevel { info, warn, error };

void notify(HostApi host, const std::string& text, NoticeLevel level = NoticeLevel::info);

}  // namespace kelvane::plugin::zephalo
