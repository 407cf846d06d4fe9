// kelvane-devhost: loads plug-ins into the stand-in terminal and takes commands.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "devhost/cli_args.h"
#include "devhost/cli_session.h"
#include "devhost/host.h"
#include "platform/terminal.h"

using namespace kelvane::devhost;

namespace {

// Everything that needs the host lives here so the host is gone (plug-ins
// shut down) before the final fault count is read.
int run(const CliOptions& options, int& fault_count) {
    HostOptions ho;
    ho.profile_dir = options.profile;
    ho.echo_log = options.echo_log ? stderr : nullptr;
    int status = 0;
    {
        Host host(ho);
        for (const std::string& problem : host.startup_problems()) std::cerr << "warning: " << problem << "\n";
        for (const std::string& path : options.plugins) {
            std::string error;
            Plugin* p = host.load_plugin(path, {}, &error);
            if (!error.empty()) {
                std::cerr << "error: " << error << "\n";
                status = 1;
            }
            if (p && p->state() == PluginState::running) {
                std::cout << "loaded " << p->name() << " " << p->version() << " from " << path << "\n";
            }
        }
        CliSession session(host, options.timing, std::cout, std::cerr);
        session.run_frames(options.frames);
        if (!options.script.empty()) {
            std::ifstream script(options.script);
            // A folder opens like a file here and then reads as empty.
            std::error_code ec;
            bool folder = std::filesystem::is_directory(options.script, ec);
            if (!script || folder) {
                std::cerr << "error: cannot read the script " << options.script << (folder ? ": it is a folder" : "")
                          << "\n";
                return 2;
            }
            session.run(script, true, false);
        } else {
            session.run(std::cin, false, kelvane::platform::stdin_is_terminal());
        }
        if (session.errors() > 0) status = 1;
        // Unload now so faults caught during shutdown count too.
        for (Plugin* p : host.plugins()) host.unload_plugin(*p);
        fault_count = static_cast<int>(host.faults().count());
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    CliArgs parsed = parse_cli_args(args);
    if (!parsed.options) {
        std::cerr << "kelvane-devhost: " << parsed.error << "\n(try: kelvane-devhost --help)\n";
        return 2;
    }
    if (parsed.options->help) {
        std::cout << usage_text();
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
