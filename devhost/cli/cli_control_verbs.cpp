// The commands that steer the session: frames, waits, frame-stats, markers, quit.
#include "devhost/cli/cli_control_verbs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "devhost/base/text_quote.h"
#include "devhost/cli/cli_argument_reader.h"
#include "devhost/cli/cli_control_verb_list.h"
#include "devhost/cli/cli_frame_pacer.h"
#include "devhost/cli/cli_output.h"
#include "devhost/core/screen.h"
#include "devhost/services/log_book.h"
#include "devhost/services/panel_registry.h"
#include "devhost/user/tree_dump.h"

namespace kelvane::devhost {

// Each row pairs a verb name with its handler. quit has no handler here: its row only keeps the
// table in step with kControlVerbs, so leaving the session is done wherever the rows are run.
std::span<const CliVerbRow<CliControlVerbs>> CliControlVerbs::table() {
    using S = CliControlVerbs;
    static constexpr CliVerbRow<S> kRows[] = {
        {"frames", &S::run_frames},
        {"wait", &S::wait_shown},
        {"wait-log", &S::wait_logged},
        {"wait-gone", &S::wait_gone},
        {"frame-stats", &S::print_frame_stats},
        {"echo", &S::echo_words},
        {"quit", nullptr},
    };
    // The build stops unless rows_follow accepts these rows against kControlVerbs, so a verb added
    // to one table and not the other is caught at compile time rather than when a line runs.
    static_assert(rows_follow(kRows, kControlVerbs));
    return kRows;
}

// Joins the words with single spaces, so `echo a b` prints "a b" and a bare `echo` prints an empty
// line.
void CliControlVerbs::echo_words(const CliCommand& c) {
    std::string text;
    for (const std::string& word : c.args) text += (text.empty() ? "" : " ") + word;
    output_.say(text);
}

// When number gives nothing, it has already had its say and no frames run. Zero is allowed and
// runs none.
void CliControlVerbs::run_frames(const CliCommand& c) {
    if (auto n = args_.number(c.args[0], "N")) {
        if (*n < 0 || *n > 1000000) output_.fail("N must be from 0 to 1000000");
        else pacer_.run_frames(*n);
    }
}

void CliControlVerbs::wait_shown(const CliCommand& c) {
    wait_until(c, &CliControlVerbs::tree_shows, "was not in a shown panel or dialog");
}

void CliControlVerbs::wait_gone(const CliCommand& c) {
    wait_until(c, &CliControlVerbs::tree_lacks, "was still shown");
}

void CliControlVerbs::wait_logged(const CliCommand& c) {
    wait_until(c, &CliControlVerbs::log_shows, "was not in the log or a notification");
}

// Matches TEXT as a substring of each panel's or dialog's dump and stops at the first hit. A
// dialog counts only when it is both open and shown; a panel only needs to be open.
bool CliControlVerbs::tree_shows(const std::string& text) const {
    for (const Panel* p : screen_.panels().panels()) {
        if (p->open && dump_panel(screen_, canvases_, p->id).find(text) != std::string::npos) return true;
    }
    for (const Dialog* d : screen_.panels().dialogs()) {
        if (d->open && d->shown && dump_dialog(screen_, canvases_, d->id).find(text) != std::string::npos) return true;
    }
    return false;
}

// Formatted log lines are searched first, then each notification's title and message. A
// notification's level and plug-in are not searched.
bool CliControlVerbs::log_shows(const std::string& text) const {
    for (const LogLine& l : log_.lines()) {
        if (format_log_line(l).find(text) != std::string::npos) return true;
    }
    for (const Notification& n : log_.notifications()) {
        if (n.title.find(text) != std::string::npos || n.message.find(text) != std::string::npos) return true;
    }
    return false;
}

void CliControlVerbs::wait_until(const CliCommand& c, bool (CliControlVerbs::*shown)(const std::string&) const,
                                 const char* failure) {
    // Used when SECONDS is not given; the failure message then names "10".
    double seconds = 10.0;
    if (c.args.size() > 1) {
        char* end = nullptr;
        seconds = std::strtod(c.args[1].c_str(), &end);
        // The whole word must parse: "5s", "" and "nan" are refused, as are 0, negatives and
        // anything over an hour. For example, "2.5" gives a 2.5 s deadline.
        if (c.args[1].empty() || end != c.args[1].c_str() + c.args[1].size() || !std::isfinite(seconds) ||
            seconds <= 0.0 || seconds > 3600.0) {
            return output_.fail("SECONDS must be a number above 0 and at most 3600, not " + quote_text(c.args[1]));
        }
    }
    const std::string& text = c.args[0];
    // What is awaited comes from outside (another process, the network), so
    // frames go at the real clock's pace: the plug-ins' timers then mean what
    // they say, and a wait costs no more than the frames it needs.
    using Clock = std::chrono::steady_clock;
    const FrameTiming& timing = pacer_.timing();
    // Waits always pace to the wall clock, whatever fps says. In realtime mode a frame counts as
    // 1/60 s. Otherwise it is the fixed step, but never under 1 ms, so a step of 0.0005 s still
    // sleeps 0.001 s between frames.
    const double frame_seconds = timing.realtime ? 1.0 / 60.0 : std::max(timing.seconds, 1.0 / 1000.0);
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frame_seconds));
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto due = start;
    // The test runs before any frame, so a condition that already holds answers "after 0 frames"
    // and runs nothing.
    for (int frames = 0;; ++frames) {
        if ((this->*shown)(text)) {
            char took[32];
            std::snprintf(took, sizeof took, "%.2f", std::chrono::duration<double>(Clock::now() - start).count());
            // The word "gone" is picked by comparing the member pointer with tree_lacks, so
            // wait-gone reports differently from wait and wait-log.
            output_.say(std::string(shown == &CliControlVerbs::tree_lacks ? "gone" : "shown") + " after " +
                        std::to_string(frames) + " frames (" + took + " s): " + quote_text(text));
            return;
        }
        // The deadline is checked only after the condition, so the frame run just before the
        // deadline still gets its check.
        if (Clock::now() >= deadline) {
            return output_.fail(quote_text(text) + " " + failure + " after " +
                                (c.args.size() > 1 ? c.args[1] : std::string("10")) + " s");
        }
        // Sleeps until the next frame is due, but never past the deadline, so a long frame period
        // cannot push a failure later than asked.
        std::this_thread::sleep_until(std::min(due, deadline));
        // The next due time never falls behind now, so after a slow frame the loop does not fire a
        // burst of catch-up frames.
        due = std::max(due + period, Clock::now());
        // Frames run through the pacer, so they are also counted by the next frame-stats.
        pacer_.frame();
    }
}

void CliControlVerbs::print_frame_stats(const CliCommand&) {
    // Taking the times empties the pacer's record, so each frame-stats covers only the frames
    // since the one before.
    std::vector<double> sorted = pacer_.take_frame_times();
    if (sorted.empty()) return output_.say("(no frames)");
    std::sort(sorted.begin(), sorted.end());
    // Picks the index floor(q × (n−1)). With 5 frames, the median is index 2 and p99 is index 3
    // (3.96 rounded down). With one frame, all three figures are that frame.
    auto at = [&](double q) { return sorted[static_cast<size_t>(q * static_cast<double>(sorted.size() - 1))]; };
    char line[160];
    std::snprintf(line, sizeof line, "frames %zu median %.3f ms p99 %.3f ms max %.3f ms", sorted.size(), at(0.5),
                  at(0.99), sorted.back());
    output_.say(line);
}

}  // namespace kelvane::devhost
