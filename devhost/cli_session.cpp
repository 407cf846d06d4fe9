/*
 * Drives a Host from typed commands. run and run_live split input into lines, handle_line echoes
 * and parses each one, execute dispatches it through the verb table and then prints what plug-ins
 * complained about in the log, and frame advances the host by the session's timing. Every failure
 * goes through fail, which counts it in errors_ and prefixes where_, the "line N: " label that
 * handle_line sets for the span of one line. handle_line compares errors_ before and after a line
 * to decide whether to stop. Argument helpers such as number, target and plugin_named report their
 * own failure and return an empty result, so their callers only have to return. Frame durations
 * collect in frame_ms_ until frame-stats reports and clears them.
 */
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

#include "devhost/finders.h"
#include "devhost/host.h"
#include "devhost/plugin_complaints.h"
#include "devhost/text_quote.h"
#include "devhost/tree_dump.h"

namespace kelvane::devhost {

CliSession::CliSession(Host& host, FrameTiming timing, std::ostream& out, std::ostream& err, std::ostream* progress)
    : host_(host), user_(host), timing_(timing), out_(out), err_(err), progress_(progress) {}

void CliSession::run_frames(int count) {
    // Real-time frames come as fast as the plug-ins allow; count them as 60 a second.
    double span = timing_.realtime ? count / 60.0 : count * timing_.seconds;
    // span estimates the run in seconds: 120 real-time frames give 2.0, so progress shows, while
    // 50 fixed frames of 0.01 s give 0.5, so it does not.
    bool show = progress_ && span > 1.0;
    int shown_percent = -1;
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timing_.seconds));
    auto due = Clock::now();
    for (int i = 0; i < count; ++i) {
        // Pacing applies only with a positive fps; otherwise frames run back to back.
        if (timing_.fps > 0) {
            std::this_thread::sleep_until(due);
            // A frame that ran long is not made up for with a burst of short ones.
            due = std::max(due + period, Clock::now());
        }
        frame();
        if (!show) continue;
        // Progress is rewritten only when the whole percent changes, about a hundred times at
        // most. The 64-bit product keeps (i + 1) * 100 from overflowing int on very long runs, and
        // a count of zero never enters the loop, so there is no division by zero.
        int percent = static_cast<int>(static_cast<int64_t>(i + 1) * 100 / count);
        if (percent == shown_percent) continue;
        shown_percent = percent;
        *progress_ << "\rframes: " << (i + 1) << "/" << count << (i + 1 == count ? "\n" : "");
        progress_->flush();
    }
}

void CliSession::fail(const std::string& message) {
    // handle_line relies on this count to notice a failed command; the message goes out with the
    // current line label and its control bytes escaped.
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
    // A failed action is reported as an error, and a successful one prints its note only if it has
    // one. The return tells the caller which happened.
    if (!r) {
        fail(r.error);
        return false;
    }
    if (!r.note.empty()) say(r.note);
    return true;
}

std::optional<int32_t> CliSession::number(const std::string& text, const char* what) {
    int32_t v = 0;
    // from_chars must consume the whole text: "", " 3", "3x", "+3" and values beyond int32 all
    // fail, while "-4" passes.
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size()) {
        fail(std::string(what) + " must be a whole number, not " + quote_text(text));
        return std::nullopt;
    }
    return v;
}

std::optional<WidgetHandle> CliSession::target(const std::string& spec) {
    // "#N" names a widget by handle and must name one the host knows; a lone "#" falls through to
    // a text search.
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
    // A prefix before the first colon counts as a widget kind only if kind_from_name knows it.
    // "slider:Volume" searches sliders for Volume, while "Note: x" stays a plain text search for
    // the whole spec.
    if (size_t colon = spec.find(':'); colon != std::string::npos) {
        if (auto kind = kind_from_name(spec.substr(0, colon))) {
            q.kind = kind;
            q.text = spec.substr(colon + 1);
            if (q.text->empty()) q.text.reset();  // "slider:" is the one shown slider
        }
    }
    std::string error;
    // find_widget explains in error why no single widget matched, and a zero handle marks that
    // failure.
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
    // The empty check is needed because strtod consumes nothing from "" and would otherwise pass
    // the end test; "nan" and "inf" fail isfinite.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) {
        fail("VALUE must be a number, not " + quote_text(text));
        return std::nullopt;
    }
    // Finite doubles beyond float's range, such as 1e39, are refused here rather than converted.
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
    // An unknown name has already failed inside plugin_named. A known plug-in that is not running
    // fails with its state named, and both cases return null.
    if (p && p->state() != PluginState::running) {
        fail(p->name() + " is not running (" + describe(p->state()) + ")");
        return nullptr;
    }
    return p;
}

bool CliSession::execute(const CliCommand& c) {
    // quit ends the session before any command runs or any frame advances.
    if (c.verb == "quit") return false;
    // The log position is taken first, so complaints logged by the command and by its trailing
    // frame are both shown.
    const uint64_t logged_before = host_.log().last_seq();
    run_command(c);
    if (c.advances_frame) run_frames(1);
    show_plugin_complaints(logged_before);
    out_.flush();
    return true;
}

// What went wrong inside a plug-in is often only in its log ("Cannot read
// file", a picture it could not decode): the person at the prompt sees it
// there too, unless the log book prints them already as they come.
void CliSession::show_plugin_complaints(uint64_t logged_before) {
    // When either echo option is set, the log book prints these itself, and printing them here
    // would show them twice.
    if (host_.options().echo_log != nullptr || host_.options().echo_plugin_problems != nullptr) return;
    write_plugin_complaints(host_.log(), logged_before, where_, err_);
}

void CliSession::run_command(const CliCommand& c) {
    const CliVerb* verb = find_cli_verb(c.verb);
    if (!verb) return fail("unknown command " + quote_text(c.verb) + " (try: help)");
    // A verb with no handler runs nothing, but its frame and complaints still follow in execute.
    if (verb->run) (this->*verb->run)(c);
}

void CliSession::echo_words(const CliCommand& c) {
    std::string text;
    // Words are joined with single spaces, so the spacing between them as typed is not kept.
    for (const std::string& word : c.args) text += (text.empty() ? "" : " ") + word;
    say(text);
}

void CliSession::run_frames_command(const CliCommand& c) {
    if (auto n = number(c.args[0], "N")) {
        // An N outside 0..1000000 is refused before any frame runs; 0 runs none.
        if (*n < 0 || *n > 1000000) fail("N must be from 0 to 1000000");
        else run_frames(*n);
    }
}

void CliSession::wait_shown(const CliCommand& c) {
    wait_until(c, &CliSession::tree_shows, "was not in a shown panel or dialog");
}

void CliSession::wait_gone(const CliCommand& c) {
    wait_until(c, &CliSession::tree_lacks, "was still shown");
}

void CliSession::wait_logged(const CliCommand& c) {
    wait_until(c, &CliSession::log_shows, "was not in the log or a notification");
}

bool CliSession::handle_line(const std::string& line, int number, const InputMode& mode) {
    // where_ labels only this line's failures and is cleared below, so failures outside a line
    // carry no label.
    where_ = mode.numbered ? "line " + std::to_string(number) + ": " : std::string();
    int errors_before = errors_;
    // Every line that says anything is echoed, also one that cannot run, so
    // that its error follows what was typed.
    const std::string_view typed = without_host_prompt(line);
    // Blank and whitespace-only lines are not echoed.
    if (mode.echo && typed.find_first_not_of(" \t\r") != std::string_view::npos) say("> " + std::string(typed));
    ParsedLine parsed = parse_command_line(typed);
    bool go_on = true;
    if (!parsed.error.empty()) fail(parsed.error);
    else if (parsed.command) go_on = execute(*parsed.command);
    where_.clear();
    // A program reading the other end of a pipe sees each answer as it is made.
    out_.flush();
    if (!go_on) return false;
    // quit ends the run without the stop message. Otherwise, with stop_at_failure set, any new
    // error from this line ends it.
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
        // Line numbers start at 1 and count every line read, blank ones included.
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
    // After end of input the loop keeps going until every buffered byte has been handled as a
    // line.
    while (!ended || !pending.empty()) {
        size_t newline = pending.find('\n');
        // A complete line is always taken first, so all buffered lines run before the next frame.
        // After end of input, a remainder with no newline still counts as the last line.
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
        // The poll timeout is the time left until the next frame, at least 0, so input and frames
        // are waited for together.
        int ready = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(left, 0)));
        if (ready > 0) {
            char buffer[4096];
            // A read of 0 marks end of input. EINTR and EAGAIN are retried, and any other error
            // ends the input.
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) pending.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN)) ended = true;
            continue;
        }
        if (ready < 0 && errno != EINTR) {
            ended = true;
            continue;
        }
        // A poll that returns a little early loops again rather than running a frame before it is
        // due.
        if (Clock::now() < due) continue;
        frame();
        // A frame that ran long is not made up for with a burst of short ones.
        due = std::max(due + period, Clock::now());
    }
}

bool CliSession::tree_shows(const std::string& text) const {
    for (const Panel* p : host_.panels().panels()) {
        // Only open panels, and dialogs that are both open and shown, are searched, by substring
        // of their dumped tree text.
        if (p->open && dump_panel(host_, p->id).find(text) != std::string::npos) return true;
    }
    for (const Dialog* d : host_.panels().dialogs()) {
        if (d->open && d->shown && dump_dialog(host_, d->id).find(text) != std::string::npos) return true;
    }
    return false;
}

bool CliSession::log_shows(const std::string& text) const {
    for (const LogLine& l : host_.log().lines()) {
        // Log lines match on their formatted form; notifications match on title or message alone.
        if (format_log_line(l).find(text) != std::string::npos) return true;
    }
    for (const Notification& n : host_.log().notifications()) {
        if (n.title.find(text) != std::string::npos || n.message.find(text) != std::string::npos) return true;
    }
    return false;
}

void CliSession::wait_until(const CliCommand& c, bool (CliSession::*shown)(const std::string&) const,
                            const char* where) {
    // The wait defaults to 10 s. A given SECONDS must parse completely and lie above 0 and at most
    // 3600.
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
    // Without realtime, a frame period under 1 ms is raised to 1 ms, so a zero frame length still
    // gives the loop a pace. Each frame still advances the host by timing_.seconds.
    const double frame_seconds = timing_.realtime ? 1.0 / 60.0 : std::max(timing_.seconds, 1.0 / 1000.0);
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frame_seconds));
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto due = start;
    for (int frames = 0;; ++frames) {
        // The condition is tested before the first frame, so something already present reports
        // "after 0 frames".
        if ((this->*shown)(text)) {
            char took[32];
            std::snprintf(took, sizeof took, "%.2f", std::chrono::duration<double>(Clock::now() - start).count());
            // Only tree_lacks reads as "gone"; wait-logged reports "shown" as well.
            say(std::string(shown == &CliSession::tree_lacks ? "gone" : "shown") + " after " + std::to_string(frames) +
                " frames (" + took + " s): " + quote_text(text));
            return;
        }
        if (Clock::now() >= deadline) {
            return fail(quote_text(text) + " " + where + " after " +
                        (c.args.size() > 1 ? c.args[1] : std::string("10")) + " s");
        }
        // The sleep never goes past the deadline, so a timeout is reported close to on time.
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
    // With the trim above dropping the oldest 500000 once a million are held, between half a
    // million and a million durations stay.
    frame_ms_.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

void CliSession::print_frame_stats(const CliCommand&) {
    if (frame_ms_.empty()) return say("(no frames)");
    std::vector<double> sorted = frame_ms_;
    std::sort(sorted.begin(), sorted.end());
    // Quantiles index the sorted copy at floor(q * (n - 1)): with 101 frames the median is
    // sorted[50] and p99 is sorted[99].
    auto at = [&](double q) { return sorted[static_cast<size_t>(q * static_cast<double>(sorted.size() - 1))]; };
    char line[160];
    std::snprintf(line, sizeof line, "frames %zu median %.3f ms p99 %.3f ms max %.3f ms", sorted.size(), at(0.5),
                  at(0.99), sorted.back());
    say(line);
    // Clearing makes each report cover only the frames since the previous one.
    frame_ms_.clear();
}
}  // namespace kelvane::devhost
