/*
 * Provides helpers that write fake shell programs into a temporary folder, read process state from
 * /proc, and set the environment for running yt-dlp in tests. write_fake_ytdlp builds on
 * write_script. own_children and live_processes_with both filter the result of list_processes.
 */
#include "tests/rivulo/support/test_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kelvane::plugin::rivulo::testing {

std::string TempDir::write_script(const std::string& name, const std::string& body) const {
    const std::string p = write(name, "#!/bin/sh\nPATH=/usr/bin:/bin\n" + body + "\n");
    chmod(p.c_str(), 0755);
    return p;
}

std::string write_fake_ytdlp(const TempDir& dir, const std::string& name, const std::string& out,
                             const std::string& err, int exit_code, const std::string& extra) {
    dir.write(name + ".out", out);
    dir.write(name + ".err", err);
    const std::string base = dir.file(name);
    // Standard output and error are copied from files by cat, so texts with quotes or shell
    // characters need no escaping. The arguments go one per line to "<name>.args".
    return dir.write_script(name, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + base + ".args'\n" + "cat '" +
                                      base + ".out'\ncat '" + base + ".err' >&2\n" + extra + "\nexit " +
                                      std::to_string(exit_code));
}

std::vector<ProcessInfo> list_processes() {
    std::vector<ProcessInfo> out;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return out;
    while (dirent* e = readdir(proc)) {
        const std::string name = e->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = read_file("/proc/" + name + "/stat");
        // The command name in stat sits in parentheses and may itself hold spaces or ")", so
        // fields are found from the last ")". In "12 (sh) S 7 ...", the state is two characters
        // past it and the parent pid starts four past it.
        const size_t close = stat.rfind(')');
        // Skips text too short to hold both fields, such as an empty read.
        if (close == std::string::npos || close + 4 > stat.size()) continue;
        ProcessInfo info;
        info.pid = std::atoi(name.c_str());
        info.state = stat[close + 2];
        info.ppid = std::atoi(stat.c_str() + close + 4);
        info.cmdline = read_file("/proc/" + name + "/cmdline");
        // cmdline separates arguments with NUL bytes; blanks let callers search it as one string.
        for (char& c : info.cmdline) {
            if (c == '\0') c = ' ';
        }
        out.push_back(std::move(info));
    }
    closedir(proc);
    return out;
}

std::vector<ProcessInfo> own_children() {
    std::vector<ProcessInfo> out;
    const int self = getpid();
    for (ProcessInfo& p : list_processes()) {
        if (p.ppid == self) out.push_back(std::move(p));
    }
    return out;
}

std::vector<ProcessInfo> live_processes_with(const std::string& marker, int wait_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        std::vector<ProcessInfo> live;
        for (ProcessInfo& p : list_processes()) {
            // Zombies have already exited, and this process is excluded in case its own command
            // line holds the marker.
            if (p.state != 'Z' && p.pid != getpid() && p.cmdline.find(marker) != std::string::npos) {
                live.push_back(std::move(p));
            }
        }
        // Returns at once when nothing matches; otherwise polls every 20 ms and returns what is
        // still live at the deadline.
        if (live.empty() || std::chrono::steady_clock::now() >= deadline) return live;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string unique_sleep_seconds() {
    static std::atomic<int> counter{0};
    // The counter starts at 100, so pid 4321's first call gives "1000.4321100". The pid keeps
    // texts from parallel test processes apart.
    return "1000." + std::to_string(getpid()) + std::to_string(100 + counter++);
}

void isolate_ytdlp(const TempDir& home, std::vector<std::unique_ptr<ScopedEnv>>& env) {
    env.push_back(std::make_unique<ScopedEnv>("HOME", home.path().c_str()));
    env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", home.file("config").c_str()));
    env.push_back(std::make_unique<ScopedEnv>("XDG_CACHE_HOME", home.file("cache").c_str()));
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
        env.push_back(std::make_unique<ScopedEnv>(proxy, nullptr));
    }
    env.push_back(std::make_unique<ScopedEnv>("no_proxy", "*"));
    std::filesystem::create_directories(home.file("cache"));
}

}  // namespace kelvane::plugin::rivulo::testing
