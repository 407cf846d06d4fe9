#pragma once
#include <optional>
#include <string>
#include <vector>

namespace kelvane::devhost {

// How long each frame lasts for the plug-ins: a fixed time, or the real time
// since the previous frame.
struct FrameTiming {
    bool realtime = false;
    double seconds = 1.0 / 60.0;
};

struct CliOptions {
    std::vector<std::string> plugins;
    std::string profile;
    std::string script;
    int frames = 1;                       // frames run after loading, before the first command
    FrameTiming timing;
    bool echo_log = false;                // print log lines as they come
    bool help = false;
};

struct CliArgs {
    std::optional<CliOptions> options;  // set when the arguments were understood
    std::string error;
};

// Reads the program's arguments (without the program name).
CliArgs parse_cli_args(const std::vector<std::string>& args);

std::string usage_text();

}  // namespace kelvane::devhost
