#include "devhost/cli_session.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>

#include "devhost/audio_capture.h"
#include "devhost/audio_streams.h"
#include "devhost/finders.h"
#include "devhost/host.h"
#include "devhost/key_chord.h"
#include "devhost/pane_effects.h"
#include "devhost/text_quote.h"
#include "devhost/tool_windows.h"
#include "devhost/tree_dump.h"
#include "platform/file_access.h"

namespace kelvane::devhost {

CliSession::CliSession(Host& host, FrameTiming timing, std::ostream& out, std::ostream& err, std::ostream* progress)
    : host_(host), user_(host), timing_(timing), out_(out), err_(err), progress_(progress) {}

void CliSession::run_frames(int count) {
    // Real-time frames come as fast as the plug-ins allow; count them as 60 a second.
    double span = timing_.realtime ? count / 60.0 : count * timing_.seconds;
    bool show = progress_ && span > 1.0;
    int shown_percent = -1;
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timing_.seconds));
    auto due = Clock::now();
    for (int i = 0; i < count; ++i) {
        if (timing_.fps > 0) {
            std::this_thread::sleep_until(due);
            // A frame that ran long is not made up for with a burst of short ones.
            due = std::max(due + period, Clock::now());
        }
        frame();
        if (!show) continue;
        int percent = static_cast<int>(static_cast<int64_t>(i + 1) * 100 / count);
        if (percent == shown_percent) continue;
        shown_percent = percent;
        *progress_ << "\rframes: " << (i + 1) << "/" << count << (i + 1 == count ? "\n" : "");
        progress_->flush();
    }
}

void CliSession::fail(const std::string& message) {
    ++errors_;
    err_ << "error: " << where_ << escape_controls(message) << "\n";
    err_.flush();
}

void CliSession::say(const std::string& line) {
    out_ << escape_controls(line) << "\n";
}

void CliSession::listing(const std::vector<std::string>& lines, const char* what) {
    if (lines.empty()) say(std::string("(no ") + what + ")");
    for (const std::string& l : lines) say(l);
}

bool CliSession::report(const ActionResult& r) {
    if (!r) {
        fail(r.error);
        return false;
    }
    if (!r.note.empty()) say(r.note);
    return true;
}

std::optional<int32_t> CliSession::number(const std::string& text, const char* what) {
    int32_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size()) {
        fail(std::string(what) + " must be a whole number, not " + quote_text(text));
        return std::nullopt;
    }
    return v;
}

std::optional<WidgetHandle> CliSession::target(const std::string& spec) {
    if (spec.size() > 1 && spec[0] == '#') {
        WidgetHandle h = 0;
        auto [p, ec] = std::from_chars(spec.data() + 1, spec.data() + spec.size(), h);
        if (ec != std::errc() || p != spec.data() + spec.size() || !host_.widgets().find(h)) {
            fail("no widget " + spec);
            return std::nullopt;
        }
        return h;
    }
    WidgetQuery q;
    q.text = spec;
    if (size_t colon = spec.find(':'); colon != std::string::npos) {
        if (auto kind = kind_from_name(spec.substr(0, colon))) {
            q.kind = kind;
            q.text = spec.substr(colon + 1);
            if (q.text->empty()) q.text.reset();  // "slider:" is the one shown slider
        }
    }
    std::string error;
    WidgetHandle h = find_widget(host_, q, &error);
    if (!h) {
        fail(error);
        return std::nullopt;
    }
    return h;
}

std::optional<float> CliSession::slider_value(const std::string& text) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) {
        fail("VALUE must be a number, not " + quote_text(text));
        return std::nullopt;
    }
    if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
        fail("VALUE " + text + " is out of range");
        return std::nullopt;
    }
    return static_cast<float>(value);
}

Plugin* CliSession::plugin_named(const std::string& name) {
    Plugin* p = host_.plugin(name);
    if (!p) fail("no plug-in named " + quote_text(name) + " (see: plugins)");
    return p;
}

Plugin* CliSession::running_plugin_named(const std::string& name) {
    Plugin* p = plugin_named(name);
    if (p && p->state() != PluginState::running) {
        fail(p->name() + " is not running (" + describe(p->state()) + ")");
        return nullptr;
    }
    return p;
}

bool CliSession::execute(const CliCommand& c) {
    if (c.verb == "quit") return false;
    const uint64_t logged_before = host_.log().last_seq();
    run_command(c);
    if (c.advances_frame) run_frames(1);
    show_plugin_complaints(logged_before);
    out_.flush();
    return true;
}

// What went wrong inside a plug-in is often only in its log ("Cannot read
// file", a picture it could not decode): the person at the prompt sees it
// there too, unless every log line is printed already.
void CliSession::show_plugin_complaints(uint64_t logged_before) {
    if (host_.options().echo_log != nullptr) return;
    for (const LogLine& l : host_.log().lines_after(logged_before)) {
        if (l.plugin == kHostPlugin || l.level == LogLevel::info) continue;
        err_ << where_ << "logged: " << level_marker(l.level) << " [" << escape_controls(l.source) << "] "
             << escape_controls(l.message) << "\n";
    }
    err_.flush();
}

void CliSession::open_panel(const CliCommand& c) {
    Plugin* p = running_plugin_named(c.args[0]);
    if (!p) return;
    const auto r = host_.create_panel(*p);
    if (r) {
        if (*r != 0) fail(p->name() + ": create_panel returned " + std::to_string(*r));
        return;
    }
    // A plug-in without a create_panel entry makes its panels itself (at
    // start, or from one of its commands): say what is there instead.
    std::string open;
    for (const Panel* panel : host_.panels().panels()) {
        if (panel->owner == p && panel->open) open += (open.empty() ? "" : ", ") + std::to_string(panel->id);
    }
    const std::string what = p->name() + " opens its panels itself (it has no create_panel entry)";
    if (open.empty()) return fail(what + " and has none open (see: commands)");
    say(what + "; open: panel " + open + " (see: panels)");
}

void CliSession::drop_files(const CliCommand& c) {
    const auto panel = number(c.args[0], "PANEL");
    if (!panel) return;
    const std::vector<std::string> paths(c.args.begin() + 1, c.args.end());
    // Only what exists can be dragged onto a panel.
    for (const std::string& path : paths) {
        if (!platform::file_status(path)) return fail("cannot drop " + quote_text(path) + ": no such file or folder");
    }
    report(user_.drop_files(*panel, paths));
}

void CliSession::run_command(const CliCommand& c) {
    const std::string& v = c.verb;
    const auto& a = c.args;
    if (v == "help") out_ << command_help();
    else if (v == "dump") dump_services();
    else if (v == "plugins") list_plugins();
    else if (v == "echo") {
        std::string text;
        for (const std::string& word : a) text += (text.empty() ? "" : " ") + word;
        say(text);
    } else if (v == "wait") wait_until(c, &CliSession::tree_shows, "was not in a shown panel or dialog");
    else if (v == "wait-gone") wait_until(c, &CliSession::tree_lacks, "was still shown");
    else if (v == "frame-stats") print_frame_stats();
    else if (v == "wait-log") wait_until(c, &CliSession::log_shows, "was not in the log or a notification");
    else if (v == "commands") list_commands();
    else if (v == "run") {
        if (!host_.commands().find(a[0])) fail("no command " + quote_text(a[0]) + " (see: commands)");
        else host_.run_command(a[0]);
    } else if (v == "key") press_key(c);
    else if (v == "open") open_panel(c);
    else if (v == "panels") list_panels();
    else if (v == "tree") print_tree(c);
    else if (v == "click") {
        if (auto t = target(a[0])) report(user_.click(*t));
    } else if (v == "type" || v == "replace") {
        if (auto t = target(a[0])) report(v == "type" ? user_.type_text(*t, a[1]) : user_.replace_text(*t, a[1]));
    } else if (v == "select" || v == "activate") {
        auto t = target(a[0]);
        auto i = t ? number(a[1], "INDEX") : std::nullopt;
        if (t && i) report(v == "select" ? user_.select(*t, *i) : user_.activate(*t, *i));
    } else if (v == "toggle") {
        if (auto t = target(a[0])) report(user_.toggle(*t));
    } else if (v == "slide") {
        if (auto value = slider_value(a[1])) {
            if (auto t = target(a[0])) report(user_.slide(*t, *value));
        }
    } else if (v == "windows") {
        ToolWindows& windows = host_.service<ToolWindows>();
        std::vector<std::string> lines;
        for (const ToolWindow* w : windows.windows()) {
            lines.push_back("window " + std::to_string(w->id) + " " + quote_text(w->title) +
                            (w->open ? (w->shown ? " shown" : " not shown") : " closed"));
            for (const std::string& row : windows.describe(w->id)) lines.push_back("  " + row);
        }
        listing(lines, "tool windows");
    } else if (v == "window-slide") {
        auto id = number(a[0], "WINDOW");
        auto value = id ? slider_value(a[2]) : std::nullopt;
        std::string error;
        if (value && !host_.service<ToolWindows>().move_slider(*id, a[1], *value, &error)) fail(error);
    } else if (v == "window-close") {
        std::string error;
        auto id = number(a[0], "WINDOW");
        if (id && !host_.service<ToolWindows>().close_by_user(*id, &error)) fail(error);
    } else if (v == "focus") {
        if (auto t = target(a[0])) report(user_.focus(*t));
    } else if (v == "close") close(c);
    else if (v == "drop") drop_files(c);
    else if (v == "canvas") save_canvas(c);
    else if (v == "pane-add") add_pane(c);
    else if (v == "pane-picture") set_pane_picture(c);
    else if (v == "pane") save_pane(c);
    else if (v == "pane-time") set_pane_time(c);
    else if (v == "pane-focus" || v == "pane-close") {
        if (auto id = number(a[0], "PANE")) {
            PaneEffects& fx = host_.service<PaneEffects>();
            bool done = v == "pane-focus" ? fx.focus_pane(*id) : fx.close_pane(*id);
            if (!done) fail("no open pane " + a[0]);
        }
    } else if (v == "effects") listing(host_.service<PaneEffects>().dump(), "panes or effects");
    else if (v == "attach" || v == "detach") attach_effect(c, v == "attach");
    else if (v == "clipboard") {
        if (a.empty()) {
            const auto& clip = host_.desktop().clipboard();
            say(clip ? quote_text(*clip) : std::string("(no clipboard text)"));
        } else {
            host_.desktop().set_clipboard(a[0]);
        }
    } else if (v == "log") print_log();
    else if (v == "notifications") print_notifications();
    else if (v == "urls") listing(host_.desktop().opened_urls(), "addresses opened");
    else if (v == "event") {
        int n = host_.fire_event(a[0], a.size() > 1 ? a[1] : std::string());
        say("event " + a[0] + " reached " + std::to_string(n) + " subscriber(s)");
    } else if (v == "frames") {
        if (auto n = number(a[0], "N")) {
            if (*n < 0 || *n > 1000000) fail("N must be from 0 to 1000000");
            else run_frames(*n);
        }
    } else if (v == "streams") {
        listing(host_.service<AudioStreams>().listing(), "audio streams");
    } else if (v == "wav") save_wav(c);
    else if (v == "save-state") save_state(c);
    else if (v == "load-state") load_state(c);
    else if (v == "config") {
        if (Plugin* p = plugin_named(a[0])) {
            auto text = host_.config().section(p->name());
            say(text ? *text : std::string("(no section)"));
        }
    } else if (v == "faults") {
        std::vector<std::string> lines;
        for (const Fault& f : host_.faults().all()) lines.push_back(describe(f));
        listing(lines, "faults");
    } else if (v == "capture") {
        set_capture(c);
    } else if (v == "reset-context") {
        std::string error;
        if (!host_.simulate_context_reset(&error)) fail(error);
    }
}

void CliSession::save_wav(const CliCommand& c) {
    auto id = number(c.args[0], "STREAM");
    if (!id) return;
    auto stream = *id > 0 ? host_.service<AudioStreams>().stream(static_cast<uint32_t>(*id)) : nullptr;
    if (!stream) {
        fail("no audio stream " + c.args[0] + " (see: streams)");
        return;
    }
    std::vector<float> samples = stream->consumed();
    std::string error;
    if (!write_wav(c.args[1], samples, stream->rate(), stream->channels(), &error)) {
        fail(error);
        return;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f",
                  static_cast<double>(samples.size()) / stream->channels() / stream->rate());
    say("saved " + std::string(seconds) + " s of audio stream " + c.args[0] + " to " + c.args[1]);
}

bool CliSession::handle_line(const std::string& line, int number, const InputMode& mode) {
    where_ = mode.numbered ? "line " + std::to_string(number) + ": " : std::string();
    int errors_before = errors_;
    ParsedLine parsed = parse_command_line(line);
    bool go_on = true;
    if (!parsed.error.empty()) {
        fail(parsed.error);
    } else if (parsed.command) {
        if (mode.echo) say("> " + line);
        go_on = execute(*parsed.command);
    }
    where_.clear();
    // A program reading the other end of a pipe sees each answer as it is made.
    out_.flush();
    if (!go_on) return false;
    if (mode.stop_at_failure && errors_ > errors_before) {
        err_ << "stopped at line " << number << " (--keep-going runs on past failed commands)\n";
        err_.flush();
        return false;
    }
    return true;
}

void CliSession::run(std::istream& in, const InputMode& mode) {
    std::string line;
    for (int number = 1;; ++number) {
        if (mode.prompt) {
            out_ << "devhost> ";
            out_.flush();
        }
        if (!std::getline(in, line)) break;
        if (!handle_line(line, number, mode)) break;
    }
}

void CliSession::run_live(int fd, const InputMode& mode) {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timing_.seconds));
    std::string pending;
    bool ended = false;
    int number = 1;
    auto due = Clock::now() + period;
    if (mode.prompt) {
        out_ << "devhost> ";
        out_.flush();
    }
    while (!ended || !pending.empty()) {
        size_t newline = pending.find('\n');
        if (newline != std::string::npos || (ended && !pending.empty())) {
            std::string line = pending.substr(0, newline);
            pending.erase(0, newline == std::string::npos ? pending.size() : newline + 1);
            if (!handle_line(line, number++, mode)) return;
            if (mode.prompt) {
                out_ << "devhost> ";
                out_.flush();
            }
            due = std::max(due, Clock::now());
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(left, 0)));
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
        frame();
        // A frame that ran long is not made up for with a burst of short ones.
        due = std::max(due + period, Clock::now());
    }
}

bool CliSession::tree_shows(const std::string& text) const {
    for (const Panel* p : host_.panels().panels()) {
        if (p->open && dump_panel(host_, p->id).find(text) != std::string::npos) return true;
    }
    for (const Dialog* d : host_.panels().dialogs()) {
        if (d->open && d->shown && dump_dialog(host_, d->id).find(text) != std::string::npos) return true;
    }
    return false;
}

bool CliSession::log_shows(const std::string& text) const {
    for (const LogLine& l : host_.log().lines()) {
        if (format_log_line(l).find(text) != std::string::npos) return true;
    }
    for (const Notification& n : host_.log().notifications()) {
        if (n.title.find(text) != std::string::npos || n.message.find(text) != std::string::npos) return true;
    }
    return false;
}

void CliSession::wait_until(const CliCommand& c, bool (CliSession::*shown)(const std::string&) const,
                            const char* where) {
    double seconds = 10.0;
    if (c.args.size() > 1) {
        char* end = nullptr;
        seconds = std::strtod(c.args[1].c_str(), &end);
        if (c.args[1].empty() || end != c.args[1].c_str() + c.args[1].size() || !std::isfinite(seconds) ||
            seconds <= 0.0 || seconds > 3600.0) {
            return fail("SECONDS must be a number above 0 and at most 3600, not " + quote_text(c.args[1]));
        }
    }
    const std::string& text = c.args[0];
    // What is awaited comes from outside (another process, the network), so
    // frames go at the real clock's pace: the plug-ins' timers then mean what
    // they say, and a wait costs no more than the frames it needs.
    using Clock = std::chrono::steady_clock;
    const double frame_seconds = timing_.realtime ? 1.0 / 60.0 : std::max(timing_.seconds, 1.0 / 1000.0);
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frame_seconds));
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto due = start;
    for (int frames = 0;; ++frames) {
        if ((this->*shown)(text)) {
            char took[32];
            std::snprintf(took, sizeof took, "%.2f", std::chrono::duration<double>(Clock::now() - start).count());
            say(std::string(shown == &CliSession::tree_lacks ? "gone" : "shown") + " after " + std::to_string(frames) +
                " frames (" + took + " s): " + quote_text(text));
            return;
        }
        if (Clock::now() >= deadline) {
            return fail(quote_text(text) + " " + where + " after " +
                        (c.args.size() > 1 ? c.args[1] : std::string("10")) + " s");
        }
        std::this_thread::sleep_until(std::min(due, deadline));
        due = std::max(due + period, Clock::now());
        frame();
    }
}

void CliSession::frame() {
    const auto start = std::chrono::steady_clock::now();
    if (timing_.realtime) host_.run_frame_realtime();
    else host_.run_frame(timing_.seconds);
    // Bounded: a long unattended run keeps the latest million.
    if (frame_ms_.size() >= 1000000) frame_ms_.erase(frame_ms_.begin(), frame_ms_.begin() + 500000);
    frame_ms_.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

void CliSession::print_frame_stats() {
    if (frame_ms_.empty()) return say("(no frames)");
    std::vector<double> sorted = frame_ms_;
    std::sort(sorted.begin(), sorted.end());
    auto at = [&](double q) { return sorted[static_cast<size_t>(q * static_cast<double>(sorted.size() - 1))]; };
    char line[160];
    std::snprintf(line, sizeof line, "frames %zu median %.3f ms p99 %.3f ms max %.3f ms", sorted.size(), at(0.5),
                  at(0.99), sorted.back());
    say(line);
    frame_ms_.clear();
}

void CliSession::list_plugins() {
    std::vector<std::string> lines;
    for (Plugin* p : host_.plugins()) {
        lines.push_back(p->name() + " " + p->version() + " [" + describe(p->state()) + "] " + p->path());
    }
    listing(lines, "plug-ins");
}

void CliSession::list_commands() {
    std::vector<std::string> lines;
    for (const Command& cmd : host_.commands().all()) {
        lines.push_back(cmd.id + (cmd.chord.empty() ? std::string() : " [" + cmd.chord + "]") + "  " + cmd.description);
    }
    listing(lines, "commands");
}

void CliSession::list_panels() {
    listing(host_.panels().dump(), "panels or dialogs");
}

void CliSession::set_capture(const CliCommand& c) {
    AudioCapture& capture = host_.service<AudioCapture>();
    if (c.args.empty()) {
        listing(capture.dump(), "capture");
        return;
    }
    std::string error;
    if (auto source = parse_capture_source(c.args[0], &error)) capture.set_source(*source);
    else fail(error);
}

void CliSession::dump_services() {
    for (const Service* s : host_.services()) {
        say(std::string(s->name()) + ":");
        std::vector<std::string> lines = s->dump();
        if (lines.empty()) say("  (nothing)");
        for (const std::string& l : lines) say("  " + l);
    }
}

void CliSession::print_tree(const CliCommand& c) {
    const auto& a = c.args;
    if (a.empty()) {
        bool any = false;
        for (const Panel* p : host_.panels().panels()) {
            if (!p->open) continue;
            out_ << dump_panel(host_, p->id);
            any = true;
        }
        for (const Dialog* d : host_.panels().dialogs()) {
            if (!d->open || !d->shown) continue;
            out_ << dump_dialog(host_, d->id);
            any = true;
        }
        if (!any) say("(no open panel or dialog)");
        return;
    }
    if (a[0] == "dialog") {
        if (a.size() < 2) return fail("usage: tree dialog ID");
        if (auto id = number(a[1], "ID")) {
            if (!host_.panels().dialog(*id)) return fail("no dialog " + a[1]);
            out_ << dump_dialog(host_, *id);
        }
        return;
    }
    if (a.size() > 1) return fail("usage: tree [PANEL | dialog ID]");
    if (auto id = number(a[0], "PANEL")) {
        if (!host_.panels().panel(*id)) return fail("no panel " + a[0]);
        out_ << dump_panel(host_, *id);
    }
}

void CliSession::save_canvas(const CliCommand& c) {
    auto t = target(c.args[0]);
    if (!t) return;
    std::string error;
    auto image = host_.draw_canvas(*t, &error);
    if (!image) return fail(error);
    if (!write_png(c.args[1], *image, &error)) return fail(error);
    say("saved " + std::to_string(image->width) + "x" + std::to_string(image->height) + " canvas #" +
        std::to_string(*t) + " to " + c.args[1]);
}

std::optional<int32_t> CliSession::layer_number(const std::string& text) {
    for (int32_t l = kCompositeLayer; l < kPaneLayers; ++l) {
        if (text == layer_word(l)) return l;
    }
    auto n = number(text, "LAYER");
    if (n && (*n < kCompositeLayer || *n >= kPaneLayers)) {
        fail("LAYER must be -1..3 or a word (background, content, cursor, scrollbar, composite)");
        return std::nullopt;
    }
    return n;
}

void CliSession::add_pane(const CliCommand& c) {
    const auto& a = c.args;
    if (a.size() == 3) return fail("usage: pane-add WIDTH HEIGHT [CELL-W CELL-H]");
    auto w = number(a[0], "WIDTH");
    auto h = w ? number(a[1], "HEIGHT") : std::nullopt;
    if (!h) return;
    PaneSetup setup;
    setup.width = *w;
    setup.height = *h;
    if (a.size() == 4) {
        auto cw = number(a[2], "CELL-W");
        auto ch = cw ? number(a[3], "CELL-H") : std::nullopt;
        if (!ch) return;
        setup.cell_width = static_cast<float>(*cw);
        setup.cell_height = static_cast<float>(*ch);
    }
    if (setup.width < 1 || setup.height < 1 || setup.width > 8192 || setup.height > 8192 || setup.cell_width < 1 ||
        setup.cell_height < 1) {
        return fail("the pane must be 1 to 8192 pixels each way, with cells of at least 1 pixel");
    }
    PaneEffects& fx = host_.service<PaneEffects>();
    int32_t id = fx.add_pane(setup);
    auto pictures = sample_terminal_pictures(setup.width, setup.height, static_cast<int>(setup.cell_width),
                                             static_cast<int>(setup.cell_height));
    for (int32_t l = 0; l < kPaneLayers; ++l) fx.set_picture(id, l, std::move(pictures[static_cast<size_t>(l)]));
    say("pane " + std::to_string(id) + " " + a[0] + "x" + a[1]);
}

void CliSession::set_pane_picture(const CliCommand& c) {
    auto pane = number(c.args[0], "PANE");
    auto layer = pane ? layer_number(c.args[1]) : std::nullopt;
    if (!layer) return;
    if (*layer < 0) return fail("the composite is made from the other layers; pick 0..3");
    std::string error;
    auto image = read_png(c.args[2], &error);
    if (!image) return fail(error);
    if (!host_.service<PaneEffects>().set_picture(*pane, *layer, std::move(image->rgba), &error)) fail(error);
}

void CliSession::save_pane(const CliCommand& c) {
    auto pane = number(c.args[0], "PANE");
    if (!pane) return;
    int32_t layer = kCompositeLayer;
    if (c.args.size() > 2) {
        auto l = layer_number(c.args[2]);
        if (!l) return;
        layer = *l;
    }
    std::string error;
    auto image = host_.service<PaneEffects>().render(*pane, layer, {}, &error);
    if (!image) return fail(error);
    if (!write_png(c.args[1], image->to_canvas_image(), &error)) return fail(error);
    say("saved " + std::to_string(image->width) + "x" + std::to_string(image->height) + " pane " + c.args[0] + " " +
        layer_word(layer) + " to " + c.args[1]);
}

void CliSession::set_pane_time(const CliCommand& c) {
    PaneEffects& fx = host_.service<PaneEffects>();
    if (c.args[0] == "clock") return fx.set_time(std::nullopt);
    char* end = nullptr;
    double t = std::strtod(c.args[0].c_str(), &end);
    if (c.args[0].empty() || end != c.args[0].c_str() + c.args[0].size() || !std::isfinite(t)) {
        return fail("SECONDS must be a number or \"clock\", not " + quote_text(c.args[0]));
    }
    fx.set_time(t);
}

void CliSession::attach_effect(const CliCommand& c, bool attach) {
    PaneEffects& fx = host_.service<PaneEffects>();
    HostEffect* e = fx.effect_named(c.args[0]);
    if (!e) {
        uint32_t id = 0;
        const std::string& s = c.args[0];
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), id);
        if (ec == std::errc() && p == s.data() + s.size()) e = fx.effect(id);
    }
    if (!e) return fail("no effect " + quote_text(c.args[0]) + " (see: effects)");
    auto pane = number(c.args[1], "PANE");
    auto layer = pane ? layer_number(c.args[2]) : std::nullopt;
    if (!layer) return;
    std::string bad = attach ? fx.attach(*e, *pane, *layer) : fx.detach(*e, *pane, *layer);
    if (!bad.empty()) fail(bad);
}

namespace {

// The first line of a listing the log book had to shorten.
std::string dropped_line(uint64_t dropped, size_t kept, const char* what) {
    return "(" + std::to_string(dropped) + " earlier " + what + " dropped; the latest " + std::to_string(kept) +
           " are kept)";
}

}  // namespace

void CliSession::print_log() {
    std::vector<std::string> lines;
    if (uint64_t dropped = host_.log().dropped_lines(); dropped > 0)
        lines.push_back(dropped_line(dropped, host_.log().capacity(), "log lines"));
    for (const LogLine& l : host_.log().lines()) lines.push_back(format_log_line(l));
    listing(lines, "log lines");
}

void CliSession::print_notifications() {
    std::vector<std::string> lines;
    if (uint64_t dropped = host_.log().dropped_notifications(); dropped > 0)
        lines.push_back(dropped_line(dropped, host_.log().capacity(), "notifications"));
    for (const Notification& n : host_.log().notifications()) {
        lines.push_back(n.level + " " + quote_text(n.title) + " " + quote_text(n.message) +
                        " duration=" + std::to_string(n.duration) + " (" + n.plugin + ")");
    }
    listing(lines, "notifications");
}

void CliSession::save_state(const CliCommand& c) {
    Plugin* p = running_plugin_named(c.args[0]);
    auto pane = p ? number(c.args[1], "PANE") : std::nullopt;
    if (!pane) return;
    if (!p->descriptor().save_state) return fail(p->name() + " saves no state");
    auto text = host_.save_state(*p, *pane);
    if (!text) {
        say("(no state)");
        return;
    }
    saved_states_[{p->name(), *pane}] = *text;
    say(*text);
}

void CliSession::load_state(const CliCommand& c) {
    Plugin* p = running_plugin_named(c.args[0]);
    auto pane = p ? number(c.args[1], "PANE") : std::nullopt;
    if (!pane) return;
    if (!p->descriptor().load_state) return fail(p->name() + " loads no state");
    std::string text;
    if (c.args.size() > 2) {
        text = c.args[2];
    } else {
        auto it = saved_states_.find({p->name(), *pane});
        if (it == saved_states_.end()) return fail("nothing saved for " + p->name() + " pane " + c.args[1]);
        text = it->second;
    }
    host_.load_state(*p, *pane, text);
}

void CliSession::close(const CliCommand& c) {
    const auto& a = c.args;
    if (a[0] == "dialog") {
        if (a.size() < 2) return fail("usage: close dialog ID");
        if (auto id = number(a[1], "ID")) report(user_.close_dialog(*id));
        return;
    }
    if (a.size() > 1) return fail("usage: close PANEL | close dialog ID");
    if (auto id = number(a[0], "PANEL")) report(user_.close_panel(*id));
}

void CliSession::press_key(const CliCommand& c) {
    const auto& a = c.args;
    if (!parse_key_chord(a[0])) return fail("cannot read the key " + quote_text(a[0]));
    if (a.size() > 1) {
        if (auto panel = number(a[1], "PANEL")) report(user_.press_chord(*panel, a[0]));
        return;
    }
    if (!host_.press_chord(a[0])) fail("no command is bound to " + a[0]);
}

}  // namespace kelvane::devhost
