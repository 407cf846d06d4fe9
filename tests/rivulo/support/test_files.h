#pragma once
// Temporary folders, fake programs and process inspection for rivulo's tests.
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace kelvane::plugin::rivulo::testing {

// A temporary folder (removed with everything in it when the object goes)
// that also writes the shell scripts the tests run as fake programs.
class TempDir : public kelvane::test_support::TempDir {
public:
    TempDir() : kelvane::test_support::TempDir("rivulo-test") {}
    // Writes "#!/bin/sh", a PATH line (tests change PATH) and `body`, runnable.
    std::string write_script(const std::string& name, const std::string& body) const;
};

// A fake yt-dlp that writes its arguments, one per line, to "<name>.args",
// then the given texts to standard output and standard error (verbatim, from
// files beside it), runs `extra` (shell) and exits with the code.
std::string write_fake_ytdlp(const TempDir& dir, const std::string& name, const std::string& out,
                             const std::string& err, int exit_code, const std::string& extra = {});

using kelvane::test_support::read_file;

struct ProcessInfo {
    int pid = 0;
    int ppid = 0;
    char state = '?';     // 'Z' for a zombie
    std::string cmdline;  // arguments joined by blanks
};

std::vector<ProcessInfo> list_processes();
// Children of this process, alive or zombie.
std::vector<ProcessInfo> own_children();
// Live (not zombie) processes whose command line holds `marker`, after
// giving them up to `wait_ms` to go away (a killed process may take a while
// to be reaped on a loaded machine; the wait ends as soon as none is left).
std::vector<ProcessInfo> live_processes_with(const std::string& marker, int wait_ms = 60000);
// A text unique to this process and call, for sleep durations ("1000.<n>").
std::string unique_sleep_seconds();

using kelvane::test_support::ScopedEnv;

// What a real yt-dlp needs to run in a test: no user configuration, a cache
// inside `home` (which Mesa's shader cache shares), and loopback reached
// without a proxy. The settings last as long as `env` holds them.
void isolate_ytdlp(const TempDir& home, std::vector<std::unique_ptr<ScopedEnv>>& env);

}  // namespace kelvane::plugin::rivulo::testing
