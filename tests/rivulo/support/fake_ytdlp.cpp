/*
 * Builds a fake yt-dlp shell script in a folder. Each behaviour rewrites the script: it first
 * saves its arguments NUL-separated and its process id, then runs a body that either prints canned
 * output and exits with a code, or sleeps and touches a marker. Tests read these files back to see
 * what the code under test passed, and whether the process started, ran to the end, or is gone.
 */
#include "tests/rivulo/support/fake_ytdlp.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace rivulo_testkit {
namespace {

std::string read_file(const std::filesystem::path& path) {
    return kelvane::test_support::read_file(path.string());
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Single-quoted for the shell; the folder names come from mkdtemp and hold no quote.
std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

}  // namespace

FakeYtDlp::FakeYtDlp() {
    // The script exists from construction and prints empty output.
    print("");
}

FakeYtDlp::~FakeYtDlp() = default;

void FakeYtDlp::write_script(const std::string& body) {
    std::error_code ignored;
    // Clears the previous run's records, so stale argv, pid or finished files cannot be taken for
    // a new run.
    std::filesystem::remove(folder_ / "argv", ignored);
    std::filesystem::remove(folder_ / "pid", ignored);
    std::filesystem::remove(folder_ / "finished", ignored);
    // argv and pid are written under .tmp names and then moved into place. A same-folder mv is a
    // rename, so a test polling those files never reads a half-written one.
    const std::string script =
        "#!/bin/sh\n"
        "printf '%s\\0' \"$@\" > " +
        quoted(folder_ / "argv.tmp") + "\n" + "mv " + quoted(folder_ / "argv.tmp") + " " + quoted(folder_ / "argv") +
        "\n" + "echo $$ > " + quoted(folder_ / "pid.tmp") + "\n" + "mv " + quoted(folder_ / "pid.tmp") + " " +
        quoted(folder_ / "pid") + "\n" + body;
    write_file(folder_ / "yt-dlp", script);
    ::chmod((folder_ / "yt-dlp").c_str(), 0700);
}

void FakeYtDlp::print(const std::string& standard_output, const std::string& standard_error, int exit_code) {
    write_file(folder_ / "stdout.txt", standard_output);
    write_file(folder_ / "stderr.txt", standard_error);
    write_script("cat " + quoted(folder_ / "stdout.txt") + "\ncat " + quoted(folder_ / "stderr.txt") + " >&2\nexit " +
                 std::to_string(exit_code) + "\n");
}

void FakeYtDlp::sleep_then_mark(int seconds) {
    write_script("sleep " + std::to_string(seconds) + "\ntouch " + quoted(folder_ / "finished") + "\n");
}

std::vector<std::string> FakeYtDlp::recorded_arguments() const {
    std::vector<std::string> args;
    const std::string text = read_file(folder_ / "argv");
    size_t start = 0;
    // printf ends each argument with a NUL, and each piece up to a NUL becomes one argument. Text
    // after the last NUL is not returned.
    while (start < text.size()) {
        const size_t end = text.find('\0', start);
        if (end == std::string::npos) break;
        args.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

pid_t FakeYtDlp::recorded_pid() const {
    const std::string text = read_file(folder_ / "pid");
    // A missing or empty file gives 0. stol stops at the newline that echo wrote.
    return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
}

// Polls every 5 ms until the script has recorded its pid, with one last check after the limit.
bool FakeYtDlp::waits_for_pid(int limit_ms) const {
    for (int waited = 0; waited < limit_ms; waited += 5) {
        if (recorded_pid() > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return recorded_pid() > 0;
}

bool FakeYtDlp::ran_to_end() const {
    return std::filesystem::exists(folder_ / "finished");
}

bool FakeYtDlp::has_run() const {
    return std::filesystem::exists(folder_ / "argv");
}

bool process_gone(pid_t pid) {
    // Signal 0 only tests whether the process exists. Only ESRCH counts as gone, so other errors
    // such as EPERM mean the process is still there.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace rivulo_testkit
