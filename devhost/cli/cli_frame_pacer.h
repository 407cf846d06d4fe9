#pragma once
#include <ostream>
#include <vector>

#include "devhost/cli/cli_frame_timing.h"

namespace kelvane::devhost {

class FrameDriver;

// The command line's frames: the session's timing (fixed steps, the real
// time, or paced to a number a second), the progress of long runs shown on a
// terminal, and how long each frame took since frame-stats last asked.
class CliFramePacer {
public:
    // `progress`, when given (a terminal), shows how far long runs of frames are.
    CliFramePacer(FrameDriver& frames, FrameTiming timing, std::ostream* progress)
        : frames_(frames), timing_(timing), progress_(progress) {}

    const FrameTiming& timing() const { return timing_; }
    // Frames of the session's timing; those that make up more than a second show their progress.
    void run_frames(int count);
    // One frame of the session's timing, its duration kept.
    void frame();
    // How long the frames since the last call took, in milliseconds, oldest first.
    std::vector<double> take_frame_times();

private:
    FrameDriver& frames_;
    FrameTiming timing_;
    std::ostream* progress_ = nullptr;
    std::vector<double> frame_ms_;
};

}  // namespace kelvane::devhost
