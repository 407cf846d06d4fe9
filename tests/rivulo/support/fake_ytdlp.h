#pragma once
// A stand-in yt-dlp: a shell script in a folder of its own that records its
// arguments and its process id, then prints scripted output and exits with a
// scripted code, or sleeps until it is killed.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace rivulo_testkit {

class FakeYtDlp {
public:
    FakeYtDlp();
    ~FakeYtDlp();
    FakeYtDlp(const FakeYtDlp&) = delete;
    FakeYtDlp& operator=(const FakeYtDlp&) = delete;

    // Prints `standard_output` and `standard_error` byte for byte, then exits with `exit_code`.
    void print(const std::string& standard_output, const std::string& standard_error = {}, int exit_code = 0);
    // Sleeps for `seconds`, then leaves a mark that it ran to its end.
    void sleep_then_mark(int seconds);

    std::string path() const { return (folder_ / "yt-dlp").string(); }
    // The arguments of the last run, argv[0] excluded; empty before a run.
    std::vector<std::string> recorded_arguments() const;
    // The process id of the last run, once the script has written it; 0 before.
    pid_t recorded_pid() const;
    bool waits_for_pid(int limit_ms) const;
    bool ran_to_end() const;
    bool has_run() const;

private:
    void write_script(const std::string& body);

    kelvane::test_support::TempDir dir_{"rivulo-ytdlp"};
    std::filesystem::path folder_ = dir_.path();
};

// True when no process of that id exists any more.
bool process_gone(pid_t pid);

}  // namespace rivulo_testkit
