#pragma once
// The logging callback of rivulo's long-lived services (resolver, search,
// browse, artwork). Level 0 is info, 1 a warning and any other value an
// error. An empty logger logs nothing; a logger given to a service may be
// called from whichever thread that service logs on (the host thread and its
// workers), and it must not call back into the service.

#include <cstdint>
#include <functional>

namespace kelvane::plugin::rivulo {

using ServiceLogger = std::function<void(int32_t level, const char* message)>;

}  // namespace kelvane::plugin::rivulo
