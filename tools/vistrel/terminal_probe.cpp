#include "vistrel/terminal_probe.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/app_paths.h"
#include "platform/clock.h"
#include "platform/raw_terminal_input.h"
#include "platform/terminal.h"
#include "vistrel/frame_text.h"

namespace kelvane::vistrel {
namespace {

constexpr int kPolls = 10;
constexpr int64_t kPollIntervalMs = 10;
// The most of an answer that is ever read; anything beyond is the terminal's
// business and stays where it is.
constexpr size_t kReplyCap = 1024;
// Once an answer started: how long it may go on arriving, and how long a pause
// in it means it is complete.
constexpr int64_t kReplyLimitMs = 300;
constexpr int64_t kQuietGapMs = 100;
constexpr int64_t kSettleStepMs = 2;

// Waits, without reading anything, until the answer has arrived: it paused,
// or it took too long. Also past the most that is read: what arrives after
// the mode came back would be echoed onto the person's screen.
void wait_for_whole_reply(int fd) {
    const int64_t start = platform::monotonic_ms();
    int64_t changed = start;
    size_t waiting = platform::input_bytes_waiting(fd);
    for (;;) {
        const int64_t now = platform::monotonic_ms();
        if (now - changed >= kQuietGapMs || now - start >= kReplyLimitMs) return;
        platform::sleep_ms(kSettleStepMs);
        const size_t seen = platform::input_bytes_waiting(fd);
        if (seen != waiting) {
            waiting = seen;
            changed = platform::monotonic_ms();
        }
    }
}

// Reads what waits, up to the cap, never waiting for more: after the mode
// came back, input that arrived before can be read as it stands.
std::string take_reply(int fd) {
    std::string reply;
    char buffer[kReplyCap];
    while (reply.size() < kReplyCap && platform::wait_for_input(fd, 0)) {
        const int64_t got = platform::read_some(fd, buffer, kReplyCap - reply.size());
        if (got <= 0) break;
        reply.append(buffer, static_cast<size_t>(got));
    }
    return reply;
}

// Only the terminal's own answer counts. Other bytes come from elsewhere: a
// key the person pressed, or the end-of-file character that `script` sends
// when its input ends, and a terminal that never answered must not be sent
// pictures.
bool holds_graphics_answer(std::string_view reply) {
    return reply.find("\x1b]800;") != std::string_view::npos;
}

}  // namespace

bool kelvane_named_by_environment() {
    return platform::env_var("TERM_PROGRAM") == "kelvane";
}

ProbeOutcome probe_graphics_support(FrameWriter& frames, int in_fd, int out_fd) {
    if (!platform::is_terminal(in_fd) || !platform::is_terminal(out_fd)) return ProbeOutcome::not_a_terminal;
    platform::RawTerminalInput raw(in_fd);
    // A query that never went out gets no answer.
    if (!frames.write_graphics_command(query_payload())) return ProbeOutcome::query_not_sent;
    for (int i = 0; i < kPolls; ++i) {
        if (platform::wait_for_input(in_fd, kPollIntervalMs) && platform::input_bytes_waiting(in_fd) > 0) {
            wait_for_whole_reply(in_fd);
            // As the terminal's own design has it: its mode first, then the read,
            // so whatever the person types from here on is theirs.
            raw.restore();
            return holds_graphics_answer(take_reply(in_fd)) ? ProbeOutcome::answered : ProbeOutcome::no_answer;
        }
    }
    return ProbeOutcome::no_answer;
}

std::string not_detected_reason(ProbeOutcome outcome) {
    const std::string named = platform::env_var("TERM_PROGRAM");
    std::string text = named.empty() ? "TERM_PROGRAM is not set"
                                     : "TERM_PROGRAM is \"" + printable_name(named) + "\", not \"kelvane\"";
    switch (outcome) {
        case ProbeOutcome::not_a_terminal:
            return text +
                   ", and standard input and output are not both a terminal, so the terminal was not asked. Run "
                   "vistrel in a Kelvane terminal session without redirecting its input or output.";
        case ProbeOutcome::query_not_sent:
            return text +
                   ", and the query could not be written to standard output. Run vistrel in a Kelvane "
                   "terminal session.";
        case ProbeOutcome::answered:
        case ProbeOutcome::no_answer:
            break;
    }
    return text + ", and the terminal did not answer the graphics query. Run vistrel in a Kelvane terminal session.";
}

}  // namespace kelvane::vistrel
