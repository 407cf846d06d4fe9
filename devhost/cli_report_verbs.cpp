// The commands that show what the host and its plug-ins hold: listings, the
// log, audio streams, saved states, configuration and faults.
#include <cstdio>

#include "devhost/audio_capture.h"
#include "devhost/audio_streams.h"
#include "devhost/cli_session.h"
#include "devhost/host.h"
#include "devhost/json_syntax.h"
#include "devhost/text_quote.h"

namespace kelvane::devhost {

void CliSession::print_help(const CliCommand&) {
    out_ << command_help();
}

void CliSession::list_urls(const CliCommand&) {
    listing(host_.desktop().opened_urls(), "addresses opened");
}

void CliSession::list_streams(const CliCommand&) {
    listing(host_.service<AudioStreams>().listing(), "audio streams");
}

void CliSession::print_config(const CliCommand& c) {
    // plugin_named has already reported an unknown name, so nothing more is said here; a plug-in
    // with no section of its own prints "(no section)".
    if (Plugin* p = plugin_named(c.args[0])) {
        auto text = host_.config().section(p->name());
        say(text ? *text : std::string("(no section)"));
    }
}

void CliSession::list_faults(const CliCommand&) {
    std::vector<std::string> lines;
    // One line per recorded fault, in the order all() gives them, worded by describe.
    for (const Fault& f : host_.faults().all()) lines.push_back(describe(f));
    listing(lines, "faults");
}

void CliSession::reset_context(const CliCommand&) {
    std::string error;
    // error reaches fail only when the reset reports failure; a successful reset prints nothing.
    if (!host_.simulate_context_reset(&error)) fail(error);
}

void CliSession::save_wav(const CliCommand& c) {
    // number has already reported a STREAM that is not a whole number.
    auto id = number(c.args[0], "STREAM");
    if (!id) return;
    // Zero and negative ids are never looked up, so they get the same "no audio stream" failure as
    // an id that no stream has.
    auto stream = *id > 0 ? host_.service<AudioStreams>().stream(static_cast<uint32_t>(*id)) : nullptr;
    if (!stream) {
        fail("no audio stream " + c.args[0] + " (see: streams)");
        return;
    }
    // samples holds the values of every channel, hence the division by channels below.
    std::vector<float> samples = stream->consumed();
    std::string error;
    if (!write_wav(c.args[1], samples, stream->rate(), stream->channels(), &error)) {
        fail(error);
        return;
    }
    char seconds[32];
    // Length in seconds is values / channels / rate: 96000 values from a 2-channel 48000 Hz stream
    // print "1.000".
    std::snprintf(seconds, sizeof seconds, "%.3f",
                  static_cast<double>(samples.size()) / stream->channels() / stream->rate());
    say("saved " + std::string(seconds) + " s of audio stream " + c.args[0] + " to " + c.args[1]);
}

void CliSession::list_plugins(const CliCommand&) {
    std::vector<std::string> lines;
    for (Plugin* p : host_.plugins()) {
        // Each plug-in as name, version, its state in brackets, then its path.
        lines.push_back(p->name() + " " + p->version() + " [" + describe(p->state()) + "] " + p->path());
    }
    listing(lines, "plug-ins");
}

void CliSession::list_commands(const CliCommand&) {
    std::vector<std::string> lines;
    for (const Command& cmd : host_.commands().all()) {
        // A chord shows in brackets only when one is bound; two spaces set the description apart.
        lines.push_back(cmd.id + (cmd.chord.empty() ? std::string() : " [" + cmd.chord + "]") + "  " + cmd.description);
    }
    listing(lines, "commands");
}

void CliSession::list_panels(const CliCommand&) {
    listing(host_.panels().dump(), "panels or dialogs");
}

void CliSession::set_capture(const CliCommand& c) {
    AudioCapture& capture = host_.service<AudioCapture>();
    // Without an argument the capture's current state is listed. With one, a source that does not
    // parse leaves the capture unchanged and reports the parser's error.
    if (c.args.empty()) {
        listing(capture.dump(), "capture");
        return;
    }
    std::string error;
    if (auto source = parse_capture_source(c.args[0], &error)) capture.set_source(*source);
    else fail(error);
}

void CliSession::dump_services(const CliCommand&) {
    // Every service gets a "name:" heading followed by its dump lines indented two spaces, or "
    // (nothing)" when it gives none.
    for (const Service* s : host_.services()) {
        say(std::string(s->name()) + ":");
        std::vector<std::string> lines = s->dump();
        if (lines.empty()) say("  (nothing)");
        for (const std::string& l : lines) say("  " + l);
    }
}

namespace {

// The first line of a listing the log book had to shorten.
std::string dropped_line(uint64_t dropped, size_t kept, const char* what) {
    // With 12 dropped, 500 kept and what "log lines", this gives "(12 earlier log lines dropped;
    // the latest 500 are kept)".
    return "(" + std::to_string(dropped) + " earlier " + what + " dropped; the latest " + std::to_string(kept) +
           " are kept)";
}

}  // namespace

void CliSession::print_log(const CliCommand&) {
    const uint64_t dropped = host_.log().dropped_lines();
    const std::vector<LogLine> kept = host_.log().lines();
    std::vector<std::string> lines;
    // The dropped-count note comes before the kept lines. Because lines is then non-empty, a book
    // whose every line was dropped prints the note instead of "(no log lines)".
    if (dropped > 0) lines.push_back(dropped_line(dropped, kept.size(), "log lines"));
    for (const LogLine& l : kept) lines.push_back(format_log_line(l));
    listing(lines, "log lines");
}

void CliSession::print_notifications(const CliCommand&) {
    const uint64_t dropped = host_.log().dropped_notifications();
    const std::vector<Notification> kept = host_.log().notifications();
    std::vector<std::string> lines;
    if (dropped > 0) lines.push_back(dropped_line(dropped, kept.size(), "notifications"));
    for (const Notification& n : kept) {
        // Title and message go through quote_text, and each notification becomes one line ending
        // with its plug-in in parentheses.
        lines.push_back(n.level + " " + quote_text(n.title) + " " + quote_text(n.message) +
                        " duration=" + std::to_string(n.duration) + " (" + n.plugin + ")");
    }
    listing(lines, "notifications");
}

void CliSession::save_state(const CliCommand& c) {
    Plugin* p = running_plugin_named(c.args[0]);
    // The pane is parsed only for a running plug-in, so one bad command reports one failure. An
    // empty pane also covers the case where running_plugin_named refused, so p is non-null past
    // the next line.
    auto pane = p ? number(c.args[1], "PANE") : std::nullopt;
    if (!pane) return;
    // A plug-in whose descriptor has no save_state entry is refused here rather than asked.
    if (!p->descriptor().save_state) return fail(p->name() + " saves no state");
    auto text = host_.save_state(*p, *pane);
    if (!text) {
        say("(no state)");
        return;
    }
    // The text is kept per plug-in name and pane, replacing any earlier save, so that load-state
    // without a text can hand it back.
    saved_states_[{p->name(), *pane}] = *text;
    say(*text);
}

void CliSession::load_state(const CliCommand& c) {
    Plugin* p = running_plugin_named(c.args[0]);
    auto pane = p ? number(c.args[1], "PANE") : std::nullopt;
    if (!pane) return;
    if (!p->descriptor().load_state) return fail(p->name() + " loads no state");
    std::string text;
    // A fourth argument is handed over without the JSON check below, whatever the third one holds.
    if (c.args.size() > 3) {
        // --as-is: as a host hands back what it saved, damaged or not.
        text = c.args[3];
    } else if (c.args.size() > 2) {
        text = c.args[2];
        // load_state answers nothing, so a text no plug-in can take as a state
        // is stopped here, where it can still be said why.
        if (auto syntax = json_syntax_error(text)) {
            return fail(p->name() + " was not handed the state: it is not JSON (" + *syntax +
                        "); to hand it over as it is: load-state " + p->name() + " " + c.args[1] + " --as-is TEXT");
        }
    } else {
        // With only name and pane given, the text last kept by save-state for that pair is used.
        auto it = saved_states_.find({p->name(), *pane});
        if (it == saved_states_.end()) return fail("nothing saved for " + p->name() + " pane " + c.args[1]);
        text = it->second;
    }
    host_.load_state(*p, *pane, text);
}

}  // namespace kelvane::devhost
