/*
 * Test helpers for running a program as a child process and for scratch folders. run_child writes
 * the input to stdin.txt in work_dir and spawns the program with its standard input, output and
 * error opened on files there. It waits for the child to end, then reads both output files back
 * with read_file. make_temp_dir and remove_tree make and remove such a folder.
 */
#include "devhost/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace kelvane::devhost::testing {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ChildResult run_child(const std::vector<std::string>& argv, const std::string& input, const std::string& work_dir) {
    ChildResult r;
    std::string in_path = work_dir + "/stdin.txt", out_path = work_dir + "/stdout.txt",
                err_path = work_dir + "/stderr.txt";
    // The input is written in full before the spawn, so the child reads a finished file.
    std::ofstream(in_path, std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn, unlike posix_spawnp, does no PATH search, so args[0] must be a path to the
    // program.
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // If the spawn fails, r keeps exit_code -1 and empty outputs.
    if (rc != 0) return r;
    int status = 0;
    // waitpid is retried when a signal interrupts it; any other error ends the loop.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}

std::string make_temp_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "devhost-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place and returns null on failure, which becomes an empty
    // string.
    char* made = mkdtemp(tmpl.data());
    return made ? std::string(made) : std::string();
}

void remove_tree(const std::string& path) {
    std::error_code ec;
    // Errors go into ec and are ignored; an empty path is never passed to remove_all.
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}

}  // namespace kelvane::devhost::testing
