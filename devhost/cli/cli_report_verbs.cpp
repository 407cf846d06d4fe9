// The commands that show what the host and its plug-ins hold: listings, the
// log, audio streams, saved states, configuration and faults.
#include "devhost/cli/cli_report_verbs.h"

#include <cstdio>

#include "devhost/base/json_syntax.h"
#include "devhost/base/plugin.h"
#include "devhost/base/text_quote.h"
#include "devhost/cli/cli_argument_reader.h"
#include "devhost/cli/cli_output.h"
#include "devhost/cli/cli_report_verb_list.h"
#include "devhost/core/fault_log.h"
#include "devhost/core/host_gl.h"
#include "devhost/core/plugin_calls.h"
#include "devhost/core/plugin_roster.h"
#include "devhost/services/audio_capture.h"
#include "devhost/services/audio_streams.h"
#include "devhost/services/command_registry.h"
#include "devhost/services/config_store.h"
#include "devhost/services/desktop.h"
#include "devhost/services/effect_chain.h"
#include "devhost/services/log_book.h"
#include "devhost/services/panel_registry.h"
#include "devhost/services/service.h"

namespace kelvane::devhost {

// rows_follow is checked against kReportVerbs at compile time, so this order must match that list
// row for row.
std::span<const CliVerbRow<CliReportVerbs>> CliReportVerbs::table() {
    using S = CliReportVerbs;
    static constexpr CliVerbRow<S> kRows[] = {
        {"help", &S::print_help},
        {"plugins", &S::list_plugins},
        {"commands", &S::list_commands},
        {"panels", &S::list_panels},
        {"log", &S::print_log},
        {"notifications", &S::print_notifications},
        {"urls", &S::list_urls},
        {"streams", &S::list_streams},
        {"wav", &S::save_wav},
        {"save-state", &S::save_state},
        {"load-state", &S::load_state},
        {"config", &S::print_config},
        {"faults", &S::list_faults},
        {"dump", &S::dump_services},
        {"capture", &S::set_capture},
        {"effect-types", &S::set_effect_types},
        {"reset-context", &S::reset_context},
    };
    static_assert(rows_follow(kRows, kReportVerbs));
    return kRows;
}

void CliReportVerbs::print_help(const CliCommand&) {
    // The help text goes straight to the stream, so it is not escaped and gets no newline added
    // here.
    output_.out() << help_;
}

void CliReportVerbs::list_urls(const CliCommand&) {
    output_.listing(services_.desktop.opened_urls(), "addresses opened");
}

void CliReportVerbs::list_streams(const CliCommand&) {
    output_.listing(services_.streams.listing(), "audio streams");
}

void CliReportVerbs::print_config(const CliCommand& c) {
    // An unknown plug-in name gives null here, and nothing more is printed. The section is looked
    // up by the plug-in's own name.
    if (Plugin* p = args_.plugin_named(c.args[0])) {
        auto text = services_.config.section(p->name());
        output_.say(text ? *text : std::string("(no section)"));
    }
}

void CliReportVerbs::list_faults(const CliCommand&) {
    std::vector<std::string> lines;
    for (const Fault& f : faults_.all()) lines.push_back(describe(f));
    output_.listing(lines, "faults");
}

void CliReportVerbs::reset_context(const CliCommand&) {
    std::string error;
    if (!gl_.replace(&error)) output_.fail(error);
}

void CliReportVerbs::save_wav(const CliCommand& c) {
    auto id = args_.number(c.args[0], "STREAM");
    if (!id) return;
    // Ids of zero or below are refused before the cast to uint32_t, so a negative word never wraps
    // into a large stream id.
    auto stream = *id > 0 ? services_.streams.stream(static_cast<uint32_t>(*id)) : nullptr;
    if (!stream) {
        output_.fail("no audio stream " + c.args[0] + " (see: streams)");
        return;
    }
    std::vector<float> samples = stream->consumed();
    std::string error;
    if (!write_wav(c.args[1], samples, stream->rate(), stream->channels(), &error)) {
        output_.fail(error);
        return;
    }
    char seconds[32];
    // Seconds = samples ÷ channels ÷ rate. For example, 96000 samples in stereo at 48000 Hz gives
    // "1.000".
    std::snprintf(seconds, sizeof seconds, "%.3f",
                  static_cast<double>(samples.size()) / stream->channels() / stream->rate());
    output_.say("saved " + std::string(seconds) + " s of audio stream " + c.args[0] + " to " + c.args[1]);
}

void CliReportVerbs::list_plugins(const CliCommand&) {
    std::vector<std::string> lines;
    for (Plugin* p : plugins_.all()) {
        // Each line reads: name, version, state in brackets, then the plug-in's path.
        lines.push_back(p->name() + " " + p->version() + " [" + describe(p->state()) + "] " + p->path());
    }
    output_.listing(lines, "plug-ins");
}

void CliReportVerbs::list_commands(const CliCommand&) {
    std::vector<std::string> lines;
    for (const Command& cmd : services_.commands.all()) {
        // The key chord is shown in brackets only when one is set. Two spaces separate it from the
        // description.
        lines.push_back(cmd.id + (cmd.chord.empty() ? std::string() : " [" + cmd.chord + "]") + "  " + cmd.description);
    }
    output_.listing(lines, "commands");
}

void CliReportVerbs::list_panels(const CliCommand&) {
    output_.listing(services_.panels.dump(), "panels or dialogs");
}

void CliReportVerbs::set_capture(const CliCommand& c) {
    AudioCapture& capture = services_.capture;
    // With no SOURCE, lists what the capture holds instead of changing it.
    if (c.args.empty()) {
        output_.listing(capture.dump(), "capture");
        return;
    }
    std::string error;
    // parse_capture_source fills `error` when the text is not a source it knows, and the capture
    // is then left as it was.
    if (auto source = parse_capture_source(c.args[0], &error)) capture.set_source(*source);
    else output_.fail(error);
}

void CliReportVerbs::set_effect_types(const CliCommand& c) {
    EffectChain& chain = services_.effect_chain;
    // Only the exact words "none" and "default" are accepted.
    if (c.args[0] == "none") chain.set_catalogue({});
    else if (c.args[0] == "default") chain.set_catalogue(EffectChain::default_catalogue());
    else output_.fail("effect-types takes none or default, not " + quote_text(c.args[0]));
}

void CliReportVerbs::dump_services(const CliCommand&) {
    // Each service's name is followed by its dump lines indented two spaces, or "(nothing)" when
    // it has none.
    for (const Service* s : services_.all) {
        output_.say(std::string(s->name()) + ":");
        std::vector<std::string> lines = s->dump();
        if (lines.empty()) output_.say("  (nothing)");
        for (const std::string& l : lines) output_.say("  " + l);
    }
}

namespace {

// The first line of a listing the log book had to shorten.
std::string dropped_line(uint64_t dropped, size_t kept, const char* what) {
    // For example, 3 dropped and 500 kept gives "(3 earlier log lines dropped; the latest 500 are
    // kept)".
    return "(" + std::to_string(dropped) + " earlier " + what + " dropped; the latest " + std::to_string(kept) +
           " are kept)";
}

}  // namespace

void CliReportVerbs::print_log(const CliCommand&) {
    const uint64_t dropped = services_.log.dropped_lines();
    const std::vector<LogLine> kept = services_.log.lines();
    std::vector<std::string> lines;
    // When lines were dropped, this note heads the listing, so the listing never says "(no log
    // lines)" even if none are kept.
    if (dropped > 0) lines.push_back(dropped_line(dropped, kept.size(), "log lines"));
    for (const LogLine& l : kept) lines.push_back(format_log_line(l));
    output_.listing(lines, "log lines");
}

void CliReportVerbs::print_notifications(const CliCommand&) {
    const uint64_t dropped = services_.log.dropped_notifications();
    const std::vector<Notification> kept = services_.log.notifications();
    std::vector<std::string> lines;
    if (dropped > 0) lines.push_back(dropped_line(dropped, kept.size(), "notifications"));
    for (const Notification& n : kept) {
        // Title and message are quoted, so blanks and control bytes inside them stay visible on
        // the one line.
        lines.push_back(n.level + " " + quote_text(n.title) + " " + quote_text(n.message) +
                        " duration=" + std::to_string(n.duration) + " (" + n.plugin + ")");
    }
    output_.listing(lines, "notifications");
}

void CliReportVerbs::save_state(const CliCommand& c) {
    Plugin* p = args_.running_plugin_named(c.args[0]);
    // PANE is read only after the plug-in is found, so one bad word gives one failure.
    auto pane = p ? args_.number(c.args[1], "PANE") : std::nullopt;
    if (!pane) return;
    // A descriptor without a save_state entry is answered here, and the plug-in is never called.
    if (!p->descriptor().save_state) return output_.fail(p->name() + " saves no state");
    auto text = calls_.save_state(*p, *pane);
    // When the plug-in returns nothing, the earlier saved text for this plug-in and pane is kept.
    if (!text) {
        output_.say("(no state)");
        return;
    }
    // Keyed by plug-in name and pane, with each new save replacing the last. A later load-state
    // with no text hands this back.
    saved_states_[{p->name(), *pane}] = *text;
    output_.say(*text);
}

void CliReportVerbs::load_state(const CliCommand& c) {
    Plugin* p = args_.running_plugin_named(c.args[0]);
    auto pane = p ? args_.number(c.args[1], "PANE") : std::nullopt;
    if (!pane) return;
    if (!p->descriptor().load_state) return output_.fail(p->name() + " loads no state");
    std::string text;
    // Four words mean the --as-is form: the fourth is handed over unchecked, even when it is not
    // JSON.
    if (c.args.size() > 3) {
        // --as-is: as a host hands back what it saved, damaged or not.
        text = c.args[3];
    } else if (c.args.size() > 2) {
        text = c.args[2];
        // load_state answers nothing, so a text no plug-in can take as a state
        // is stopped here, where it can still be said why.
        if (auto syntax = json_syntax_error(text)) {
            return output_.fail(p->name() + " was not handed the state: it is not JSON (" + *syntax +
                                "); to hand it over as it is: load-state " + p->name() + " " + c.args[1] +
                                " --as-is TEXT");
        }
    } else {
        // With no text given, the last save-state result for this plug-in and pane is used, and
        // the command fails when there is none.
        auto it = saved_states_.find({p->name(), *pane});
        if (it == saved_states_.end()) return output_.fail("nothing saved for " + p->name() + " pane " + c.args[1]);
        text = it->second;
    }
    calls_.load_state(*p, *pane, text);
}

}  // namespace kelvane::devhost
