#pragma once
#include <optional>
#include <string>
#include <vector>

#include "devhost/base/capture_source.h"
#include "devhost/cli/cli_frame_timing.h"

namespace kelvane::devhost {

// The program's own version (the plug-in interface it speaks is told by version_text()).
inline constexpr const char* kDevhostVersion = "0.1.0";

struct CliOptions {
    std::vector<std::string> plugins;
    std::string profile;
    std::string script;
    int frames = 1;  // frames run after loading, before the first command
    FrameTiming timing;
    bool echo_log = false;                 // print log lines as they come
    bool keep_going = false;               // a script runs on past a failed command
    bool live = false;                     // frames keep coming while standard input is quiet
    bool echo = false;                     // commands from standard input are printed before they run
    std::optional<CaptureSource> capture;  // what the audio capture hears (silence when not given)
    bool gl_on_demand = false;             // the GL context is made only when something draws
    bool help = false;
    bool version = false;
};

struct CliArgs {
    std::optional<CliOptions> options;  // set when the arguments were understood
    std::string error;
};

// Reads the program's arguments (without the program name).
CliArgs parse_cli_args(const std::vector<std::string>& args);

std::string version_text();  // "kelvane-devhost 0.1.0 (plug-in API 16)"

}  // namespace kelvane::devhost
