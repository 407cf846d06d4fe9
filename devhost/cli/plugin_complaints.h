#pragma once
#include <cstdint>
#include <ostream>
#include <string>

#include "devhost/services/log_book.h"

namespace kelvane::devhost {

// Writes the warnings and errors plug-ins logged after line `logged_before`,
// one "logged: WARN [source] message" line each with `prefix` ("line 7: ")
// before it, escaped as all printed plug-in text is. A person reading the
// output of a pipe sees there what went wrong inside a plug-in, which is often
// only in its log.
void write_plugin_complaints(const LogBook& log, uint64_t logged_before, const std::string& prefix, std::ostream& out);

}  // namespace kelvane::devhost
