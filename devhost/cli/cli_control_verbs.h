#pragma once
#include <span>
#include <string>

#include "devhost/cli/cli_verb_row.h"

namespace kelvane::devhost {

class Canvases;
class CliArgumentReader;
class CliFramePacer;
class CliOutput;
class LogBook;
class Screen;

// The commands that steer the session itself rather than the plug-ins:
// frames, waits until something shows (or goes, or is logged), frame-stats,
// echo markers for programs driving the host, and quit.
class CliControlVerbs {
public:
    // Waits read the trees as `screen` shows them (with the canvases' sizes) and `log`.
    CliControlVerbs(const Screen& screen, const Canvases& canvases, const LogBook& log, CliOutput& output,
                    CliArgumentReader& args, CliFramePacer& pacer)
        : screen_(screen), canvases_(canvases), log_(log), output_(output), args_(args), pacer_(pacer) {}

    // The group's commands, each with its handler (see run_cli_verb).
    static std::span<const CliVerbRow<CliControlVerbs>> table();

private:
    void wait_shown(const CliCommand& c);
    void wait_gone(const CliCommand& c);
    void wait_logged(const CliCommand& c);
    void run_frames(const CliCommand& c);
    void print_frame_stats(const CliCommand& c);
    void echo_words(const CliCommand& c);

    // Runs frames paced to the real clock until `shown` holds or the command's seconds pass.
    void wait_until(const CliCommand& c, bool (CliControlVerbs::*shown)(const std::string&) const, const char* failure);
    bool tree_shows(const std::string& text) const;
    bool tree_lacks(const std::string& text) const { return !tree_shows(text); }
    bool log_shows(const std::string& text) const;

    const Screen& screen_;
    const Canvases& canvases_;
    const LogBook& log_;
    CliOutput& output_;
    CliArgumentReader& args_;
    CliFramePacer& pacer_;
};

}  // namespace kelvane::devhost
