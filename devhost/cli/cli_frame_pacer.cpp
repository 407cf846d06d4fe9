#include "devhost/cli/cli_frame_pacer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>

#include "devhost/core/frame_driver.h"

namespace kelvane::devhost {

void CliFramePacer::run_frames(int count) {
    // Real-time frames come as fast as the plug-ins allow; count them as 60 a second.
    double span = timing_.realtime ? count / 60.0 : count * timing_.seconds;
    bool show = progress_ && span > 1.0;
    int shown_percent = -1;
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timing_.seconds));
    auto due = Clock::now();
    for (int i = 0; i < count; ++i) {
        if (timing_.fps > 0) {
            std::this_thread::sleep_until(due);
            // A frame that ran long is not made up for with a burst of short ones.
            due = std::max(due + period, Clock::now());
        }
        frame();
        if (!show) continue;
        int percent = static_cast<int>(static_cast<int64_t>(i + 1) * 100 / count);
        if (percent == shown_percent) continue;
        shown_percent = percent;
        *progress_ << "\rframes: " << (i + 1) << "/" << count << (i + 1 == count ? "\n" : "");
        progress_->flush();
    }
}

void CliFramePacer::frame() {
    const auto start = std::chrono::steady_clock::now();
    if (timing_.realtime) frames_.run_realtime();
    else frames_.run(timing_.seconds);
    // Bounded: a long unattended run keeps the latest million.
    if (frame_ms_.size() >= 1000000) frame_ms_.erase(frame_ms_.begin(), frame_ms_.begin() + 500000);
    frame_ms_.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

std::vector<double> CliFramePacer::take_frame_times() {
    return std::exchange(frame_ms_, {});
}

}  // namespace kelvane::devhost
