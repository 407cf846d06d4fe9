#pragma once
#include <string>
#include <vector>

namespace kelvane::devhost::testing {

struct ChildResult {
    int exit_code = -1;  // -1 when the child did not exit normally (e.g. killed by a signal)
    int signal = 0;
    std::string out;
    std::string err;
};

// Runs a program with `input` as its standard input and returns what it wrote.
// Output goes through files in `work_dir`, so nothing can block on a full pipe.
ChildResult run_child(const std::vector<std::string>& argv, const std::string& input, const std::string& work_dir);

// A fresh, empty folder under the system's temporary folder.
std::string make_temp_dir();
void remove_tree(const std::string& path);

std::string read_file(const std::string& path);

}  // namespace kelvane::devhost::testing
