/*
 * Runs host frames. Each frame moves the clock, lets the services follow it, and then, through
 * dispatch, calls on_frame on every running plug-in that provides one. Last, it paints the shown
 * canvases when the driver was given a Canvases.
 */
#include "devhost/core/frame_driver.h"

#include "devhost/base/plugin.h"
#include "devhost/core/plugin_calls.h"
#include "devhost/core/plugin_roster.h"
#include "devhost/core/service_set.h"
#include "devhost/services/canvases.h"
#include "platform/clock.h"

namespace kelvane::devhost {

void FrameDriver::run(double seconds) {
    clock_.advance(seconds);
    // The services see the new time before any plug-in's on_frame runs.
    services_.frame(clock_);
    for (Plugin* p : plugins_.all()) {
        if (p->state() == PluginState::running && p->descriptor().on_frame) {
            calls_.dispatch(*p, "on_frame", [&] { p->descriptor().on_frame(p->host_object(), seconds); });
        }
    }
    if (painted_) painted_->paint_shown();
}

void FrameDriver::run(int count, double seconds) {
    for (int i = 0; i < count; ++i) run(seconds);
}

void FrameDriver::run_realtime() {
    double now = platform::monotonic_seconds();
    // -1 marks that no realtime frame has run yet. Example: frames at 5.000 s and 5.016 s get
    // times of 0 and 0.016.
    double dt = last_realtime_frame_ < 0 ? 0.0 : now - last_realtime_frame_;
    last_realtime_frame_ = now;
    run(dt);
}

}  // namespace kelvane::devhost
