#pragma once
#include <cstddef>
#include <string_view>

#include "devhost/cli/cli_verb.h"

namespace kelvane::devhost {

// A row of a group's table: one of the group's commands, by name, and the
// group's handler for it (null for quit, which ends the session instead). A
// new command is one more row of its group's table and one more line of the
// group's list (cli_<group>_verb_list.h), which the command line reads.
template <class Group>
struct CliVerbRow {
    const char* name;
    void (Group::*run)(const CliCommand&);
};

// The rows name the commands of the list, each once and in its order: a
// group's table is checked against its list as it is compiled, so no command
// is read from a line that has no handler, and no handler waits for a
// command no line can give.
template <class Group, size_t N, size_t M>
consteval bool rows_follow(const CliVerbRow<Group> (&rows)[N], const CliVerb (&verbs)[M]) {
    if (N != M) return false;
    for (size_t i = 0; i < N; ++i) {
        if (std::string_view(rows[i].name) != verbs[i].name) return false;
    }
    return true;
}

// Runs the command with the group's handler when `verb` is a row of the
// group's table(); false when it is another group's.
template <class Group>
bool run_cli_verb(Group& group, const CliVerb& verb, const CliCommand& c) {
    for (const CliVerbRow<Group>& row : Group::table()) {
        if (std::string_view(row.name) != verb.name) continue;
        if (row.run) (group.*row.run)(c);
        return true;
    }
    return false;
}

}  // namespace kelvane::devhost
