#pragma once
#include "devhost/cli/cli_verb.h"

namespace kelvane::devhost {

// The commands that steer the session: frames, waits, frame-stats, markers,
// quit. Each is described here, apart from its handler, so that a line is read
// and --help is written without the group: CliControlVerbs runs them, from a
// table with a row for each, in this order.
inline constexpr CliVerb kControlVerbs[] = {
    {"frames", 1, 1, false, "frames N", "run N frames"},
    {"wait", 1, 2, false, "wait TEXT [SECONDS]",
     "run frames until a shown panel or dialog tree holds TEXT (10 s unless given)"},
    {"wait-log", 1, 2, false, "wait-log TEXT [SECONDS]",
     "run frames until a log line or notification holds TEXT (10 s unless given)"},
    {"wait-gone", 1, 2, false, "wait-gone TEXT [SECONDS]",
     "run frames until no shown panel or dialog tree holds TEXT (10 s unless given)"},
    {"frame-stats", 0, 0, false, "frame-stats",
     "print how long frames took since the last frame-stats (count, median, p99, max)"},
    {"echo", 0, -1, false, "echo [TEXT...]", "print the words (a marker for programs driving the host)"},
    {"quit", 0, 0, false, "quit", "shut the plug-ins down and leave"},
};

}  // namespace kelvane::devhost
