#pragma once
// The logging callback of rivulo's services. Level 0 is info, 1 a warning and
// any other value an error. An empty logger logs nothing; a logger given to a
// service may be called from whichever thread that service logs on.

#include <functional>

namespace kelvane::plugin::rivulo {

using ServiceLogger = std::function<void(int level, const char* message)>;

}  // namespace kelvane::plugin::rivulo
