#pragma once
#include "devhost/host_clock.h"

namespace kelvane::devhost {

class Host;
class PluginRoster;
class ServiceSet;

// The host clock and the frames that move it. Each frame the services follow
// the clock, every running plug-in's on_frame is called with the frame's
// time, then (unless the host's options say not to) the shown canvases are drawn.
class FrameDriver {
public:
    FrameDriver(Host& host, ServiceSet& services, PluginRoster& plugins)
        : host_(host), services_(services), plugins_(plugins) {}

    void run(double seconds);
    // A frame whose time is the real time since the previous such frame (0 for the first).
    void run_realtime();
    const HostClock& clock() const { return clock_; }

private:
    Host& host_;
    ServiceSet& services_;
    PluginRoster& plugins_;
    HostClock clock_;
    double last_realtime_frame_ = -1;
};

}  // namespace kelvane::devhost
