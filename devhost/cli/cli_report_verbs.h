#pragma once
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "devhost/cli/cli_verb_row.h"

namespace kelvane::devhost {

class AudioCapture;
class AudioStreams;
class CliArgumentReader;
class CliOutput;
class CommandRegistry;
class ConfigStore;
class Desktop;
class EffectChain;
class FaultLog;
class HostGl;
class LogBook;
class PanelRegistry;
class PluginCalls;
class PluginRoster;
class Service;

// The services the report commands read (and the audio capture and effect catalogue they set).
struct ReportedServices {
    const LogBook& log;
    const Desktop& desktop;
    const ConfigStore& config;
    const CommandRegistry& commands;
    const PanelRegistry& panels;
    AudioStreams& streams;
    AudioCapture& capture;
    EffectChain& effect_chain;
    std::vector<Service*> all;  // every service, in catalogue order, for dump
};

// The commands that show what the host and its plug-ins hold (listings, the
// log, audio streams, configuration, faults, every service), save a stream
// as WAV, set the audio capture, replace the GL context, and save and load a
// pane's state. It keeps the states saved, so load-state alone hands back the
// last one.
class CliReportVerbs {
public:
    // `help` is what the help command prints: the commands of every group,
    // which only the session that holds the groups knows.
    CliReportVerbs(ReportedServices services, const PluginRoster& plugins, PluginCalls& calls, HostGl& gl,
                   const FaultLog& faults, CliOutput& output, CliArgumentReader& args, std::string help)
        : services_(std::move(services)),
          plugins_(plugins),
          calls_(calls),
          gl_(gl),
          faults_(faults),
          output_(output),
          args_(args),
          help_(std::move(help)) {}

    // The group's commands, each with its handler (see run_cli_verb).
    static std::span<const CliVerbRow<CliReportVerbs>> table();

private:
    void print_help(const CliCommand& c);
    void list_plugins(const CliCommand& c);
    void list_commands(const CliCommand& c);
    void list_panels(const CliCommand& c);
    void print_log(const CliCommand& c);
    void print_notifications(const CliCommand& c);
    void list_urls(const CliCommand& c);
    void list_streams(const CliCommand& c);
    void save_wav(const CliCommand& c);
    void save_state(const CliCommand& c);
    void load_state(const CliCommand& c);
    void print_config(const CliCommand& c);
    void list_faults(const CliCommand& c);
    void dump_services(const CliCommand& c);
    void set_capture(const CliCommand& c);
    void set_effect_types(const CliCommand& c);
    void reset_context(const CliCommand& c);

    ReportedServices services_;
    const PluginRoster& plugins_;
    PluginCalls& calls_;
    HostGl& gl_;
    const FaultLog& faults_;
    CliOutput& output_;
    CliArgumentReader& args_;
    const std::string help_;
    // The last state save-state printed, by plug-in and pane.
    std::map<std::pair<std::string, int32_t>, std::string> saved_states_;
};

}  // namespace kelvane::devhost
