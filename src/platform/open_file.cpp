#include "platform/open_file.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace kelvane::platform {

bool open_with_associated_program(const std::string& path) {
    if (path.empty()) return false;
    std::string program = "xdg-open";
    // "--" is not understood by xdg-open; a leading '-' would read as an option,
    // so such paths are made explicit relative paths instead.
    std::string arg = path.front() == '-' ? "./" + path : path;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    // xdg-open hands the file over and exits quickly; reap it so no zombie stays.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kelvane::platform
