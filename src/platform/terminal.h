#pragma once

namespace kelvane::platform {

// True when standard input is a terminal a person types into.
bool stdin_is_terminal();

}  // namespace kelvane::platform
