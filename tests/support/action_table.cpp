#include "tests/support/action_table.h"

#include <sys/stat.h>

#include "tests/support/param_name.h"
#include "tests/support/temp_dir.h"

namespace kelvane::test_support {

std::string with_dir(std::string text, const std::string& dir) {
    static const std::string kMark = "$DIR";
    for (size_t at = 0; (at = text.find(kMark, at)) != std::string::npos; at += dir.size()) {
        text.replace(at, kMark.size(), dir);
    }
    return text;
}

void run_action_row(const ActionRow& row, const std::string& dir) {
    SCOPED_TRACE(row.name);
    if (row.prepare) row.prepare(dir);
    std::vector<std::string> argv;
    argv.reserve(row.argv.size());
    for (const std::string& arg : row.argv) argv.push_back(with_dir(arg, dir));
    std::vector<EnvChange> env = row.env;
    for (EnvChange& change : env) {
        if (change.value) change.value = with_dir(*change.value, dir);
    }
    const ChildResult run = run_child(argv, with_dir(row.input, dir), dir, env);
    const std::string both = "standard output:\n" + run.out + "\nstandard error:\n" + run.err;
    if (row.exit_code != -1) EXPECT_EQ(run.exit_code, row.exit_code) << both;
    for (const std::string& text : row.out) {
        EXPECT_NE(run.out.find(with_dir(text, dir)), std::string::npos) << "missing: " << with_dir(text, dir) << "\n"
                                                                        << both;
    }
    for (const std::string& text : row.err) {
        EXPECT_NE(run.err.find(with_dir(text, dir)), std::string::npos) << "missing: " << with_dir(text, dir) << "\n"
                                                                        << both;
    }
    for (const std::string& text : row.never) {
        const std::string shown = with_dir(text, dir);
        EXPECT_EQ(run.out.find(shown), std::string::npos) << "unwanted: " << shown << "\n" << both;
        EXPECT_EQ(run.err.find(shown), std::string::npos) << "unwanted: " << shown << "\n" << both;
    }
    if (row.after) row.after(dir, run);
}

std::string row_name(const ::testing::TestParamInfo<ActionRow>& info) {
    return param_name(info.param.name);
}

void ActionTableTest::run_row() {
    const std::string dir = make_temp_dir("kelvane-actions");
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    run_action_row(GetParam(), dir);
    remove_tree(dir);
}

}  // namespace kelvane::test_support
