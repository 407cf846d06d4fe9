#pragma once
// A plug-in's table of what a person can do and what the person then sees:
// each row one action (a command, a button, a dropped file, a configuration
// key), run as a real program in a folder of its own, with the texts that
// must reach the person (a panel, a notification, the terminal) and those
// that must not. A table test instantiates ActionTableTest with its rows:
//
//   class MurmelActions : public kelvane::test_support::ActionTableTest {};
//   TEST_P(MurmelActions, AnswersWhereThePersonLooks) { run_row(); }
//   INSTANTIATE_TEST_SUITE_P(Rows, MurmelActions, testing::ValuesIn(kelvane::test_support::by_address(kRows)),
//                            kelvane::test_support::row_name);
//
// Every text of a row (arguments, input, expectations, environment values)
// may name "$DIR", the row's own folder, which is open to others so that a
// row run as another user can reach it.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace kelvane::test_support {

// Something done to the program's world while it runs, which none of its
// commands can do (a file removed under it): the row's input is given first;
// once standard output holds `when`, `act` runs and `then_input` follows as
// the rest of the input.
struct MidRunAct {
    std::string when;
    std::function<void(const std::string& dir)> act;
    std::string then_input;
};

struct ActionRow {
    std::string name;                // what the person does and what goes wrong, in words
    std::vector<std::string> argv;   // the program (a path) and its arguments
    std::string input;               // standard input, e.g. devhost commands one a line
    std::vector<std::string> out;    // each must stand in standard output
    std::vector<std::string> err;    // each must stand in standard error
    std::vector<std::string> never;  // none may stand in standard output or error
    int exit_code = 0;               // -1: any
    std::vector<EnvChange> env;      // changes to the environment the program inherits
    // Made before the run: files, configuration, a profile. Takes the row's
    // folder. The row stops there when it skips (GTEST_SKIP) or a fatal
    // assertion in it failed.
    std::function<void(const std::string& dir)> prepare;
    // Checked after the run, for what texts alone cannot say (a file left or gone).
    std::function<void(const std::string& dir, const ChildResult& run)> after;
    // Done while the program runs; none for most rows.
    std::optional<MidRunAct> mid_run;
};

// A failed row is named by its words, not shown as the bytes of its object.
void PrintTo(const ActionRow& row, std::ostream* os);
void PrintTo(const ActionRow* row, std::ostream* os);

// A table's rows as GoogleTest takes them, each by its address: it copies
// what it is given over and over, and a process that runs one row would
// otherwise copy every row of its table first. The rows live as long as the
// tests: a table at namespace scope, or a built one handed over (kept here).
template <size_t N>
std::vector<const ActionRow*> by_address(const ActionRow (&rows)[N]) {
    std::vector<const ActionRow*> out;
    out.reserve(N);
    for (const ActionRow& row : rows) out.push_back(&row);
    return out;
}
std::vector<const ActionRow*> by_address(std::vector<ActionRow>&& rows);

// "$DIR" in `text` replaced by `dir`.
std::string with_dir(std::string text, const std::string& dir);

// What rows prepare. `bytes` as the file at `path` with `mode`, the folders
// above it made as needed (open to others); a file that could not be written
// fails the row.
void write_row_file(const std::string& path, const std::string& bytes, mode_t mode = 0644);
// `json` ("$DIR" replaced) as the stand-in host's configuration in the row's
// profile, private as the host keeps it, for a run with --profile $DIR/profile.
void write_row_config(const std::string& dir, const std::string& json);
// kelvane-devhost (`devhost`, the test's own build of it) with `plugin`
// loaded, with the row's profile when asked.
std::vector<std::string> devhost_with(const std::string& devhost, const std::string& plugin, bool with_profile = false);

// Runs the row in `dir` and checks every expectation, each failure naming the row.
void run_action_row(const ActionRow& row, const std::string& dir);

// The row's name as a test name ("drop a folder" -> "DropAFolder").
std::string row_name(const ::testing::TestParamInfo<const ActionRow*>& info);

class ActionTableTest : public ::testing::TestWithParam<const ActionRow*> {
protected:
    // Runs GetParam() in a fresh folder, removed afterwards.
    void run_row();
};

}  // namespace kelvane::test_support
