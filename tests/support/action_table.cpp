/*
 * Runs table rows of command-line tests. Each row's texts have "$DIR" replaced by a fresh
 * temporary directory before the program runs with the row's input. The run's exit code, output
 * and error text are then checked against the row. A row with a mid-run act gets its input in two
 * parts, with the act run once the output shows a marker. Rows kept by by_address live for the
 * whole process, so parameterized tests can hold pointers to them.
 */
#include "tests/support/action_table.h"

#include <sys/stat.h>

#include <fstream>
#include <list>
#include <utility>

#include "tests/support/param_name.h"
#include "tests/support/temp_dir.h"

namespace kelvane::test_support {

// Lets gtest print a row by its name in parameter and failure messages.
void PrintTo(const ActionRow& row, std::ostream* os) {
    *os << row.name;
}

void PrintTo(const ActionRow* row, std::ostream* os) {
    *os << (row ? row->name : std::string("no row"));
}

std::vector<const ActionRow*> by_address(std::vector<ActionRow>&& rows) {
    // Kept for the life of the process: the tests hold their addresses.
    static std::list<std::vector<ActionRow>> kept;
    // A list keeps earlier vectors where they are when more are added, and moving a vector into
    // its node keeps its rows at the same addresses.
    const std::vector<ActionRow>& held = kept.emplace_back(std::move(rows));
    std::vector<const ActionRow*> out;
    out.reserve(held.size());
    for (const ActionRow& row : held) out.push_back(&row);
    return out;
}

std::string with_dir(std::string text, const std::string& dir) {
    static const std::string kMark = "$DIR";
    // Searching resumes after the inserted directory, so a directory that itself contains "$DIR"
    // is not replaced again; "$DIR/a:$DIR" with "/t" gives "/t/a:/t".
    for (size_t at = 0; (at = text.find(kMark, at)) != std::string::npos; at += dir.size()) {
        text.replace(at, kMark.size(), dir);
    }
    return text;
}

namespace {

// Generous: a sanitized program on a busy machine; only a hang comes near it.
constexpr int kMidRunWaitMs = 120000;

// The program run as run_child runs it, with the row's act in between: the
// input up to it over a pipe, then the act once the output shows its mark.
ChildResult run_with_act(const std::vector<std::string>& argv, const std::string& input, const MidRunAct& step,
                         const std::string& dir, const std::vector<EnvChange>& env) {
    ChildResult r;
    // ChildProcess leaves standard error as it is: a shell sends it to a file.
    const std::string err_path = dir + "/stderr-mid-run.txt";
    // The shell receives the error path as $1, drops it with shift, and execs the program with
    // standard error sent to that file; the program's own arguments are left untouched.
    std::vector<std::string> wrapped = {"/bin/sh", "-c", "e=$1; shift; exec \"$@\" 2>\"$e\"", "sh", err_path};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    ChildProcess child(wrapped, env);
    if (!child.started()) return r;
    // Writes one line per newline-separated piece. A trailing newline adds no empty line, and
    // empty input writes nothing: "a\n\nb" writes "a", "" and "b".
    const auto give = [&child](const std::string& text) {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            (void)child.write_line(text.substr(start, end - start));
            start = end + 1;
        }
    };
    give(with_dir(input, dir));
    const std::string when = with_dir(step.when, dir);
    bool seen = false;
    while (!seen) {
        const std::optional<std::string> line = child.read_line(kMidRunWaitMs);
        // A timeout or end of output stops the wait without the marker, and the EXPECT below
        // reports it.
        if (!line) break;
        r.out += *line + "\n";
        seen = line->find(when) != std::string::npos;
    }
    EXPECT_TRUE(seen) << "the output never showed \"" << when << "\"";
    // The act runs only once the marker has shown, but the rest of the input is given either way.
    if (seen && step.act) step.act(dir);
    give(with_dir(step.then_input, dir));
    // Closing input lets the program see its end before the remaining output is drained and its
    // exit is awaited.
    child.close_input();
    while (const std::optional<std::string> line = child.read_line(kMidRunWaitMs)) r.out += *line + "\n";
    r.exit_code = child.wait(kMidRunWaitMs);
    r.err = read_file(err_path);
    return r;
}

}  // namespace

void write_row_file(const std::string& path, const std::string& bytes, mode_t mode) {
    // Starting after position 0 skips the root slash. Each parent is created in order, and an
    // error from mkdir, such as the directory already existing, is ignored.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // An ASSERT here returns only from this function, so callers learn of a failure through
    // HasFatalFailure.
    ASSERT_TRUE(out.flush()) << "cannot write " << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

void write_row_config(const std::string& dir, const std::string& json) {
    const std::string profile = dir + "/profile";
    ::mkdir(profile.c_str(), 0700);
    // chmod sets 0700 whether mkdir created the directory or found it already there.
    ASSERT_EQ(::chmod(profile.c_str(), 0700), 0) << profile;
    write_row_file(profile + "/config.json", with_dir(json, dir), 0600);
}

std::vector<std::string> devhost_with(const std::string& devhost, const std::string& plugin, bool with_profile) {
    std::vector<std::string> argv{devhost, "--plugin", plugin};
    // "$DIR" is left in place for run_action_row to replace.
    if (with_profile) argv.insert(argv.end(), {"--profile", "$DIR/profile"});
    return argv;
}

void run_action_row(const ActionRow& row, const std::string& dir) {
    SCOPED_TRACE(row.name);
    if (row.prepare) row.prepare(dir);
    // A row whose preparation found it cannot run here (GTEST_SKIP) or failed.
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
    std::vector<std::string> argv;
    argv.reserve(row.argv.size());
    for (const std::string& arg : row.argv) argv.push_back(with_dir(arg, dir));
    std::vector<EnvChange> env = row.env;
    for (EnvChange& change : env) {
        if (change.value) change.value = with_dir(*change.value, dir);
    }
    // The mid-run path replaces "$DIR" in the input itself, so only the plain path receives the
    // replaced input here.
    const ChildResult run = row.mid_run ? run_with_act(argv, row.input, *row.mid_run, dir, env)
                                        : run_child(argv, with_dir(row.input, dir), dir, env);
    const std::string both = "standard output:\n" + run.out + "\nstandard error:\n" + run.err;
    // An exit code of -1 means the row does not check it.
    if (row.exit_code != -1) {
        EXPECT_EQ(run.exit_code, row.exit_code) << both;
    }
    for (const std::string& text : row.out) {
        EXPECT_NE(run.out.find(with_dir(text, dir)), std::string::npos) << "missing: " << with_dir(text, dir) << "\n"
                                                                        << both;
    }
    for (const std::string& text : row.err) {
        EXPECT_NE(run.err.find(with_dir(text, dir)), std::string::npos) << "missing: " << with_dir(text, dir) << "\n"
                                                                        << both;
    }
    // A "never" text fails the row if it shows in either stream.
    for (const std::string& text : row.never) {
        const std::string shown = with_dir(text, dir);
        EXPECT_EQ(run.out.find(shown), std::string::npos) << "unwanted: " << shown << "\n" << both;
        EXPECT_EQ(run.err.find(shown), std::string::npos) << "unwanted: " << shown << "\n" << both;
    }
    if (row.after) row.after(dir, run);
}

std::string row_name(const ::testing::TestParamInfo<const ActionRow*>& info) {
    return param_name(info.param->name);
}

void ActionTableTest::run_row() {
    const std::string dir = make_temp_dir("kelvane-actions");
    ASSERT_FALSE(dir.empty());
    // Sets the directory to 0755 whatever mode make_temp_dir gave it.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    run_action_row(*GetParam(), dir);
    // Reached after failed expectations too, but a fatal failure in either check above returns
    // first and leaves no directory to remove.
    remove_tree(dir);
}

}  // namespace kelvane::test_support
