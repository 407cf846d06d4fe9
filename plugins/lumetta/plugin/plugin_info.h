#pragma once

namespace kelvane::plugin::lumetta {

// The source of every log line and the name of the configuration section.
inline constexpr const char* kPluginName = "lumetta";

}  // namespace kelvane::plugin::lumetta
