#pragma once
#include <string>

#include "vistrel/graphics_frames.h"

namespace kelvane::vistrel {

// TERM_PROGRAM names the Kelvane terminal ("kelvane", exact).
bool kelvane_named_by_environment();

// What asking the terminal came to.
enum class ProbeOutcome {
    answered,        // it answered in the graphics protocol
    not_a_terminal,  // standard input or output is no terminal: nobody was asked
    query_not_sent,  // the output refused the query frame
    no_answer,       // nothing came back, or only bytes of something else
};

// Sends the query frame through `frames` (which writes to `out_fd`) and waits
// about 100 ms for the terminal on `in_fd` to answer. Only an answer of the
// graphics protocol (ESC "]800;") counts; other input is read and dropped. Once
// it has arrived whole (or paused, or reached 1024 bytes) the terminal's input
// mode is restored and then the answer is read, at most 1024 bytes of it, so
// none of a usual answer reaches whatever reads the terminal next. At once,
// without writing, when either side is not a terminal.
ProbeOutcome probe_graphics_support(FrameWriter& frames, int in_fd, int out_fd);

// Why the Kelvane terminal was not found, and what to do, as a person reads
// it: what TERM_PROGRAM holds and what became of the query.
std::string not_detected_reason(ProbeOutcome outcome);

}  // namespace kelvane::vistrel
