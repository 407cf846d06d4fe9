#pragma once
// kelvane-devhost run as a real child process, in a temporary folder of the
// test's own, with the devhost's test plug-in at hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kelvane::devhost::testing {

inline const std::string kProbe = KELVANE_PLUGIN_DIR "/devhost_probe.so";

class CliProcessTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = kelvane::test_support::make_temp_dir(); }
    void TearDown() override { kelvane::test_support::remove_tree(dir_); }
    // The program with `args` and `input` on its standard input, run to its end.
    kelvane::test_support::ChildResult run(const std::vector<std::string>& args, const std::string& input = {}) {
        std::vector<std::string> argv;
        argv.reserve(args.size() + 1);
        argv.emplace_back(KELVANE_DEVHOST_EXE);
        for (const std::string& a : args) argv.push_back(a);
        return kelvane::test_support::run_child(argv, input, dir_);
    }
    std::string dir_;
};

// How often `part` stands in `text`, not overlapping.
inline size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
}

}  // namespace kelvane::devhost::testing
