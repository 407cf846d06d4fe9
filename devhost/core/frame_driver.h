#pragma once
#include "devhost/base/host_clock.h"

namespace kelvane::devhost {

class Canvases;
class PluginCalls;
class PluginRoster;
class ServiceSet;

// The host clock and the frames that move it. Each frame the services follow
// the clock, every running plug-in's on_frame is called with the frame's
// time, then (when the host paints each frame) the shown canvases are drawn.
class FrameDriver {
public:
    // `painted`: the canvases drawn after each frame; null draws none.
    FrameDriver(ServiceSet& services, const PluginRoster& plugins, PluginCalls& calls, Canvases* painted)
        : services_(services), plugins_(plugins), calls_(calls), painted_(painted) {}

    // Moves the clock by `seconds`: one frame.
    void run(double seconds);
    void run(int count, double seconds);
    // A frame whose time is the real time since the previous such frame (0 for the first).
    void run_realtime();
    const HostClock& clock() const { return clock_; }

private:
    ServiceSet& services_;
    const PluginRoster& plugins_;
    PluginCalls& calls_;
    Canvases* painted_;
    HostClock clock_;
    double last_realtime_frame_ = -1;
};

}  // namespace kelvane::devhost
