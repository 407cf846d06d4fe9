// kelvane-devhost: loads plug-ins into the stand-in terminal and takes commands.
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "devhost/base/text_quote.h"
#include "devhost/cli/cli_args.h"
#include "devhost/cli/cli_commands.h"
#include "devhost/cli/cli_session.h"
#include "devhost/cli/cli_usage.h"
#include "devhost/cli/plugin_complaints.h"
#include "devhost/core/host.h"
#include "devhost/ops/service_catalogue.h"
#include "devhost/services/audio_capture.h"
#include "platform/file_access.h"
#include "platform/terminal.h"

using namespace kelvane::devhost;

namespace {

// Everything that needs the host lives here so the host is gone (plug-ins
// shut down) before the final fault count is read.
int run(const CliOptions& options, int& fault_count) {
    HostOptions ho;
    ho.profile_dir = options.profile;
    ho.gl_start = options.gl_on_demand ? GlStart::on_demand : GlStart::before_plugins;
    ho.echo_log = options.echo_log ? stderr : nullptr;
    // A configuration or vault write that fails is shown even without --echo-log.
    ho.echo_problems = stderr;
    // A person typing at a terminal sees a plug-in's warnings and errors when
    // they happen (a shader that failed at start, a transfer that broke while
    // nobody typed), not only those logged while a command runs.
    const bool typed_at_terminal = options.script.empty() && kelvane::platform::stdin_is_terminal();
    if (typed_at_terminal && !options.echo_log) ho.echo_plugin_problems = stderr;
    int status = 0;
    {
        Host host(service_catalogue(), ho);
        if (!host.profile().error().empty()) {
            // Nothing would be kept: every write would fail, and the log would go nowhere.
            std::cerr << "error: cannot use the profile folder: " << escape_controls(host.profile().error()) << "\n";
            return 2;
        }
        // The GL context is made when the first plug-in starts, so what kept
        // it from being made is said after that plug-in's load.
        size_t problems_said = 0;
        const auto say_new_problems = [&] {
            const std::vector<std::string>& problems = host.profile().problems();
            for (; problems_said < problems.size(); ++problems_said) {
                std::cerr << "warning: " << escape_controls(problems[problems_said]) << "\n";
            }
        };
        say_new_problems();
        if (options.capture) host.service<AudioCapture>().set_source(*options.capture);
        std::ifstream script;
        if (!options.script.empty()) {
            // Opened through the platform first for the reason it may give (a
            // folder opens like a file for a stream and then reads as empty).
            const kelvane::platform::InputFile check(options.script);
            if (check.is_open()) script.open(options.script);
            if (!check.is_open() || !script) {
                const std::string reason = check.is_open() ? std::string("it cannot be opened") : check.open_failure();
                std::cerr << "error: cannot read the script " << escape_controls(options.script) << ": " << reason
                          << "\n";
                return 2;
            }
        }
        // Without a terminal nothing prints a plug-in's warnings as they come:
        // those of its start (a shader that would not build) are said once
        // it has started, before the first command.
        const bool complaints_echoed = ho.echo_log != nullptr || ho.echo_plugin_problems != nullptr;
        const auto say_start_complaints = [&](uint64_t logged_before) {
            if (!complaints_echoed) write_plugin_complaints(host.service<LogBook>(), logged_before, {}, std::cerr);
        };
        for (const std::string& path : options.plugins) {
            std::string error;
            const uint64_t logged_before = host.service<LogBook>().last_seq();
            Plugin* p = host.roster().load(path, {}, &error);
            say_new_problems();
            say_start_complaints(logged_before);
            if (!error.empty()) {
                std::cerr << "error: " << escape_controls(error) << "\n";
                status = 1;
            }
            // A plug-in that is not there leaves nothing to run commands on:
            // stop here rather than take commands for it.
            if (!p) {
                for (Plugin* loaded : host.roster().all()) host.roster().unload(*loaded);
                fault_count = static_cast<int>(host.faults().count());
                return 1;
            }
            if (p->state() == PluginState::running) {
                std::cout << escape_controls("loaded " + p->name() + " " + p->version() + " from " + path) << "\n";
            }
        }
        std::ostream* progress = kelvane::platform::stderr_is_terminal() ? &std::cerr : nullptr;
        CliSession session(host, options.timing, std::cout, std::cerr, progress);
        const uint64_t before_frames = host.service<LogBook>().last_seq();
        session.run_frames(options.frames);
        say_start_complaints(before_frames);
        if (!options.script.empty()) {
            session.run(script, InputMode{true, false, true, !options.keep_going});
        } else if (options.live) {
            session.run_live(STDIN_FILENO,
                             InputMode{options.echo, kelvane::platform::stdin_is_terminal(), false, false});
        } else {
            session.run(std::cin, InputMode{options.echo, kelvane::platform::stdin_is_terminal(), false, false});
        }
        if (session.errors() > 0) status = 1;
        // Unload now so faults caught during shutdown count too.
        for (Plugin* p : host.roster().all()) host.roster().unload(*p);
        fault_count = static_cast<int>(host.faults().count());
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    CliArgs parsed = parse_cli_args(args);
    if (!parsed.options) {
        std::cerr << "kelvane-devhost: " << escape_controls(parsed.error) << "\n(try: kelvane-devhost --help)\n";
        return 2;
    }
    if (parsed.options->help) {
        std::cout << usage_text(command_help());
        return 0;
    }
    if (parsed.options->version) {
        std::cout << version_text() << "\n";
        return 0;
    }
    int faults = 0;
    int status = run(*parsed.options, faults);
    if (faults > 0) {
        std::cerr << faults << " plug-in fault(s) caught (see the lines starting with \"devhost fault:\")\n";
        if (status == 0) status = 1;
    }
    return status;
}
