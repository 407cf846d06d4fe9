#pragma once
#include <span>
#include <string_view>

#include "devhost/cli_commands.h"

namespace kelvane::devhost {

class CliSession;

// One command of the command line: how it is called, what it does, and the
// session's handler for it. A new command is one more row of the table.
struct CliVerb {
    const char* name;
    int min_args;
    int max_args;         // -1: any number
    bool advances_frame;  // the host runs one frame after it
    const char* usage;
    const char* summary;
    void (CliSession::*run)(const CliCommand&);  // null for quit, which ends the session instead
    // The last argument is the rest of the line as written, quotes and blanks
    // kept (a JSON text as printed), unless it is one word in double quotes.
    bool last_as_written = false;
    // With last_as_written: a word that may stand where that argument begins,
    // unquoted, to be handed on as an argument of its own, with the rest of
    // the line after it as the last one (load-state's --as-is).
    const char* as_written_flag = nullptr;
};

// Every command, in the order --help lists them.
std::span<const CliVerb> cli_verbs();
// The command of that name ("exit" is quit), or null.
const CliVerb* find_cli_verb(std::string_view name);

}  // namespace kelvane::devhost
