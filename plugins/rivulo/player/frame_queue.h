#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "rivulo/model/video_frame.h"

namespace kelvane::plugin::rivulo {

// How much decoded video may wait for presentation. Every frame is a full
// RGBA copy, so the count alone does not bound memory: at 1080p one frame is
// 8 MB. The queue counts as full at any of the three limits; pushing beyond
// them (the decoder is not held back while the audio starves) stops at twice
// the count and one and a half times the bytes, the oldest frames going first.
struct FrameQueueLimits {
    size_t max_frames = 8;
    size_t max_bytes = size_t{64} << 20;
    double max_span_s = 1.0;  // newest minus oldest presentation time
};

FrameQueueLimits file_queue_limits();  // 8 frames, 64 MiB, 1 s
FrameQueueLimits hls_queue_limits();   // 180 frames, 96 MiB, 3 s

struct DueFrame {
    VideoFrame frame;
    size_t dropped = 0;  // older due frames skipped on the way
};

// Decoded frames waiting for presentation, oldest first; shared by the decode
// thread (push) and the host thread (take_due). Spent pixel buffers come back
// through recycle() so the decoder does not fault in fresh pages for every
// frame.
class FrameQueue {
public:
    void set_limits(const FrameQueueLimits& limits);
    const FrameQueueLimits& limits() const { return limits_; }

    bool full() const;
    // Waits up to `timeout` for room (or a notify_all()); true when there is room.
    bool wait_for_room(std::chrono::milliseconds timeout);
    void push(VideoFrame frame);
    // The newest frame whose lead over `clock_s` is at most `early_s`; older
    // due frames are dropped. A frame more than `late_s` behind the clock is
    // never returned. Nothing when no frame is due.
    std::optional<DueFrame> take_due(double clock_s, double early_s, double late_s);
    void clear();
    void notify_all();

    size_t size() const;
    size_t bytes() const;
    uint64_t overflow_drops() const;  // frames pushed out by push()

    // A buffer for the next frame (empty when none is spare) and the way back for spent ones.
    std::vector<uint8_t> spare_buffer(size_t bytes);
    void recycle(std::vector<uint8_t> pixels);

private:
    bool full_locked() const;
    void pop_front_locked();

    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::deque<VideoFrame> frames_;
    std::vector<std::vector<uint8_t>> spares_;
    FrameQueueLimits limits_;
    size_t bytes_ = 0;
    uint64_t overflow_drops_ = 0;
};

}  // namespace kelvane::plugin::rivulo
