/*
 * Failures are counted, prefixed with where_, and flushed at once. Plain lines go to out
 * unflushed, and both kinds have their control bytes escaped.
 */
#include "devhost/cli/cli_output.h"

#include "devhost/base/text_quote.h"

namespace kelvane::devhost {

void CliOutput::fail(const std::string& message) {
    ++errors_;
    err_ << "error: " << where_ << escape_controls(message) << "\n";
    err_.flush();
}

void CliOutput::say(const std::string& line) {
    out_ << escape_controls(line) << "\n";
}

void CliOutput::listing(const std::vector<std::string>& lines, const char* what) {
    if (lines.empty()) say(std::string("(no ") + what + ")");
    for (const std::string& l : lines) say(l);
}

}  // namespace kelvane::devhost
