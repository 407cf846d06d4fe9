#pragma once
#include <ostream>
#include <vector>

namespace kelvane::devhost {

class FrameDriver;

// How long each frame lasts for the plug-ins: a fixed time, or the real time
// since the previous frame. With a frame rate, frames of 1/rate seconds are
// also paced to the real clock, so sound plays as fast as it would be heard.
struct FrameTiming {
    bool realtime = false;
    double seconds = 1.0 / 60.0;
    double fps = 0.0;  // above 0: paced frames of 1/fps seconds
};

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
