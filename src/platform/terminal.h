#pragma once

namespace kelvane::platform {

// True when standard input is a terminal a person types into.
bool stdin_is_terminal();

// True when standard error goes to a terminal (progress lines are worth drawing there).
bool stderr_is_terminal();

}  // namespace kelvane::platform
