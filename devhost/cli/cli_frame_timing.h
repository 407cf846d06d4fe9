#pragma once

namespace kelvane::devhost {

// How long each frame lasts for the plug-ins: a fixed time, or the real time
// since the previous frame. With a frame rate, frames of 1/rate seconds are
// also paced to the real clock, so sound plays as fast as it would be heard.
struct FrameTiming {
    bool realtime = false;
    double seconds = 1.0 / 60.0;
    double fps = 0.0;  // above 0: paced frames of 1/fps seconds
};

}  // namespace kelvane::devhost
