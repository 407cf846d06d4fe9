#pragma once
// How the plug-in object hands its long-lived services (resolver, search,
// browse, artwork) their ServiceLogger: each line gets the service's tag and
// goes straight to the host log, on whatever thread wrote it.
#include <cstdint>

#include "plugin_support/host_api.h"
#include "rivulo/model/service_logger.h"

namespace kelvane::plugin::rivulo {

// Service tags.
inline constexpr const char* kResolverLogPrefix = "[resolver] ";
inline constexpr const char* kSearchLogPrefix = "[search] ";
inline constexpr const char* kBrowseLogPrefix = "[browse] ";
inline constexpr const char* kArtworkLogPrefix = "[artwork] ";

// Writes prefix + message into a 1024-byte line (a longer line is cut on a
// UTF-8 character boundary) and passes it, with "rivulo" as source, to the
// host's log_info (level 0), log_warn (level 1) or log_error (any other
// level). Keeps no state; relies on the host's log operations accepting calls
// from any thread.
void service_log_sink(HostApi host, const char* prefix, int32_t level, const char* message);

// The ServiceLogger of one service. The host object must stay valid while the
// service lives (the plug-in destroys its services in shutdown).
ServiceLogger make_service_logger(HostApi host, const char* prefix);

}  // namespace kelvane::plugin::rivulo
