#include "devhost/cli/cli_session.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

#include "devhost/base/text_quote.h"
#include "devhost/cli/cli_verbs.h"
#include "devhost/cli/plugin_complaints.h"
#include "devhost/core/host.h"
#include "devhost/services/audio_capture.h"
#include "devhost/services/audio_streams.h"
#include "devhost/services/effect_chain.h"
#include "devhost/services/pane_effects.h"
#include "devhost/services/tool_windows.h"

namespace kelvane::devhost {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

CliSession::CliSession(Host& host, FrameTiming timing, std::ostream& out, std::ostream& err, std::ostream* progress)
    : log_(host.service<LogBook>()),
      output_(out, err),
      args_(host.screen(), host.roster(), output_),
      pacer_(host.frames(), timing, progress),
      reports_(
          ReportedServices{host.service<LogBook>(), host.service<Desktop>(), host.service<ConfigStore>(),
                           host.service<CommandRegistry>(), host.service<PanelRegistry>(), host.service<AudioStreams>(),
                           host.service<AudioCapture>(), host.service<EffectChain>(), host.services()},
          host.roster(), host.calls(), host.gl(), host.faults(), output_, args_, command_help()),
      user_(UserActions(host), host.calls(), host.screen(), host.service<Canvases>(), host.service<CommandRegistry>(),
            host.service<ToolWindows>(), host.service<Desktop>(), output_, args_),
      panes_(host.service<PaneEffects>(), host.service<Canvases>(), output_, args_),
      vault_(host.service<Vault>(), output_),
      control_(host.screen(), host.service<Canvases>(), host.service<LogBook>(), output_, args_, pacer_) {}

bool CliSession::execute(const CliCommand& c) {
    if (c.verb == "quit") return false;
    const uint64_t logged_before = log_.last_seq();
    run_command(c);
    if (c.advances_frame) pacer_.run_frames(1);
    show_plugin_complaints(logged_before);
    output_.out().flush();
    return true;
}

// What went wrong inside a plug-in is often only in its log ("Cannot read
// file", a picture it could not decode): the person at the prompt sees it
// there too, unless the log book prints them already as they come.
void CliSession::show_plugin_complaints(uint64_t logged_before) {
    if (log_.prints_plugin_problems()) return;
    write_plugin_complaints(log_, logged_before, output_.where(), output_.err());
}

void CliSession::run_command(const CliCommand& c) {
    const CliVerb* verb = find_cli_verb(c.verb);
    if (!verb) return output_.fail("unknown command " + quote_text(c.verb) + " (try: help)");
    // The group whose table has the command runs it.
    (void)(run_cli_verb(reports_, *verb, c) || run_cli_verb(user_, *verb, c) || run_cli_verb(panes_, *verb, c) ||
           run_cli_verb(vault_, *verb, c) || run_cli_verb(control_, *verb, c));
}

bool CliSession::handle_line(const std::string& line, int number, const InputMode& mode) {
    output_.set_where(mode.numbered ? "line " + std::to_string(number) + ": " : std::string());
    int errors_before = output_.errors();
    // Editors on some systems start a UTF-8 file with a byte-order mark; it
    // is no part of the first command.
    std::string_view text = line;
    if (number == 1 && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    // Every line that says anything is echoed, also one that cannot run, so
    // that its error follows what was typed.
    const std::string_view typed = without_host_prompt(text);
    if (mode.echo && typed.find_first_not_of(" \t\r") != std::string_view::npos) {
        output_.say("> " + std::string(typed));
    }
    ParsedLine parsed = parse_command_line(typed);
    bool go_on = true;
    if (!parsed.error.empty()) output_.fail(parsed.error);
    else if (parsed.command) go_on = execute(*parsed.command);
    output_.set_where({});
    // A program reading the other end of a pipe sees each answer as it is made.
    output_.out().flush();
    if (!go_on) return false;
    if (mode.stop_at_failure && output_.errors() > errors_before) {
        output_.err() << "stopped at line " << number << " (--keep-going runs on past failed commands)\n";
        output_.err().flush();
        return false;
    }
    return true;
}

void CliSession::prompt(const InputMode& mode) {
    if (!mode.prompt) return;
    output_.out() << "devhost> ";
    output_.out().flush();
}

void CliSession::run(std::istream& in, const InputMode& mode) {
    std::string line;
    for (int number = 1;; ++number) {
        prompt(mode);
        if (!std::getline(in, line)) break;
        if (!handle_line(line, number, mode)) break;
    }
}

void CliSession::run_live(int fd, const InputMode& mode) {
    using Clock = std::chrono::steady_clock;
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(pacer_.timing().seconds));
    std::string pending;
    bool ended = false;
    int number = 1;
    auto due = Clock::now() + period;
    prompt(mode);
    while (!ended || !pending.empty()) {
        size_t newline = pending.find('\n');
        if (newline != std::string::npos || (ended && !pending.empty())) {
            std::string line = pending.substr(0, newline);
            pending.erase(0, newline == std::string::npos ? pending.size() : newline + 1);
            if (!handle_line(line, number++, mode)) return;
            prompt(mode);
            due = std::max(due, Clock::now());
            continue;
        }
        // To the nanosecond: a wait in whole milliseconds, rounded down, ends
        // early in each frame's last millisecond, and the loop would spin there.
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(due - Clock::now()).count();
        const int64_t wait_ns = std::max<int64_t>(left, 0);
        const timespec wait{static_cast<time_t>(wait_ns / 1000000000), static_cast<long>(wait_ns % 1000000000)};
        pollfd p{fd, POLLIN, 0};
        int ready = ::ppoll(&p, 1, &wait, nullptr);
        if (ready > 0) {
            char buffer[4096];
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) pending.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN)) ended = true;
            continue;
        }
        if (ready < 0 && errno != EINTR) {
            ended = true;
            continue;
        }
        if (Clock::now() < due) continue;
        pacer_.frame();
        // A frame that ran long is not made up for with a burst of short ones.
        due = std::max(due + period, Clock::now());
    }
}

}  // namespace kelvane::devhost
