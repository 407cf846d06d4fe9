#pragma once
#include <string>
#include <vector>

namespace kelvane::devhost {

// A command as read from a line: its verb and arguments, handed to the
// group that runs it.
struct CliCommand {
    std::string verb;
    std::vector<std::string> args;
    bool advances_frame = false;  // the host runs one frame after it
};

// One command of the command line: how it is called and what it does. Each
// group lists its own (cli_<group>_verb_list.h), apart from its handlers
// (cli_verb_row.h), so that a line is read and --help is written without them.
struct CliVerb {
    const char* name;
    int min_args;
    int max_args;         // -1: any number
    bool advances_frame;  // the host runs one frame after it
    const char* usage;
    const char* summary;
    // The last argument is the rest of the line as written, quotes and blanks
    // kept (a JSON text as printed), unless it is one word in double quotes.
    bool last_as_written = false;
    // With last_as_written: a word that may stand where that argument begins,
    // unquoted, to be handed on as an argument of its own, with the rest of
    // the line after it as the last one (load-state's --as-is).
    const char* as_written_flag = nullptr;
};

}  // namespace kelvane::devhost
