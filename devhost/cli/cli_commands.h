#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "devhost/cli/cli_verb.h"

namespace kelvane::devhost {

struct ParsedLine {
    std::optional<CliCommand> command;  // none for a blank or comment line, or on error
    std::string error;
};

// The line without the host's prompt ("devhost> ") at its start, as a line
// copied from a README or a terminal carries it.
std::string_view without_host_prompt(std::string_view line);

// Splits a command line into words (double quotes group and take \" \\ \n \t
// escapes; a line whose first word starts with '#' is a comment, and so is
// the rest of a line from a word "#" followed by a blank) and checks the verb
// and its number of arguments. A verb that takes its last argument as written
// (load-state's JSON) gets the rest of the line there with its quotes and
// blanks. A pasted prompt at the start is left out.
ParsedLine parse_command_line(std::string_view line);

// One line per command: usage and what it does.
std::string command_help();

}  // namespace kelvane::devhost
