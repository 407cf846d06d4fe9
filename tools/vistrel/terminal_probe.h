#pragma once
#include "vistrel/graphics_frames.h"

namespace kelvane::vistrel {

// TERM_PROGRAM names the Kelvane terminal ("kelvane", exact).
bool kelvane_named_by_environment();

// Sends the query frame through `frames` (which writes to `out_fd`) and waits
// about 100 ms for the terminal on `in_fd` to answer. Only an answer of the
// graphics protocol (ESC "]800;") counts; other input is read and dropped. Once
// it has arrived whole (or paused, or reached 1024 bytes) the terminal's input
// mode is restored and then the answer is read, at most 1024 bytes of it, so
// none of a usual answer reaches whatever reads the terminal next. False at
// once, without writing, when either side is not a terminal.
bool probe_graphics_support(FrameWriter& frames, int in_fd, int out_fd);

}  // namespace kelvane::vistrel
