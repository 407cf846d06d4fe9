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

// One command of the command line: how it is called and what it does.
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

// A row of a group's table: the command and the group's handler for it (null
// for quit, which ends the session instead). A new command is one more row
// of its group's table.
template <class Group>
struct CliVerbRow {
    CliVerb verb;
    void (Group::*run)(const CliCommand&);
};

// Runs the command with the group's handler when `verb` is a row of the
// group's table(); false when it is another group's.
template <class Group>
bool run_cli_verb(Group& group, const CliVerb& verb, const CliCommand& c) {
    for (const CliVerbRow<Group>& row : Group::table()) {
        if (&row.verb != &verb) continue;
        if (row.run) (group.*row.run)(c);
        return true;
    }
    return false;
}

}  // namespace kelvane::devhost
