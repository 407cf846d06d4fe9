#pragma once
#include <cstdint>

#include "rivulo/model/video_frame.h"
#include "rivulo/player/frame_queue.h"

namespace kelvane::plugin::rivulo {

// The picture on the host's surface: which decoded frame is shown, chosen
// from the frame queue by the playback clock, and the counts of frames shown
// and of frames skipped. Host thread only; the decode thread reaches it only
// through the queue.
class FramePresenter {
public:
    explicit FramePresenter(FrameQueue& frames) : frames_(frames) {}

    // Shows the newest frame due at `clock_s` in a host frame of `dt_s`,
    // when one is due.
    void present(double clock_s, double dt_s, double frame_interval_s);
    // Nothing is shown any more.
    void clear();
    void reset_dropped() { dropped_frames_ = 0; }

    bool has_frame() const { return has_frame_; }
    const VideoFrame& current_frame() const { return current_frame_; }
    uint64_t presented_frames() const { return presented_frames_; }
    // Queued frames never shown (late, or older than a newer due one) since the open.
    uint64_t dropped_frames() const { return dropped_frames_; }

private:
    FrameQueue& frames_;
    VideoFrame current_frame_;
    bool has_frame_ = false;
    uint64_t presented_frames_ = 0;
    uint64_t dropped_frames_ = 0;
};

}  // namespace kelvane::plugin::rivulo
