/*
 * Holds decoded frames between the decode thread, which waits for room and pushes, and the host
 * thread, which takes the frame due at its clock. One mutex guards the frames, their byte count
 * and a small pool of spent pixel buffers. Frames taken or pushed out hand their buffers to that
 * pool, and spare_buffer() gives one back when a new frame needs the same size. room_ wakes a
 * waiting decoder when take_due() or clear() frees space, or when notify_all() is called.
 */
#include "rivulo/player/frame_queue.h"

namespace kelvane::plugin::rivulo {
namespace {

// Past this count the oldest spare is erased, so the pool holds at most four buffers.
constexpr size_t kMaxSpares = 4;

}  // namespace

FrameQueueLimits file_queue_limits() {
    return {8, size_t{64} << 20, 1.0};
}
FrameQueueLimits hls_queue_limits() {
    return {180, size_t{96} << 20, 3.0};
}

void FrameQueue::set_limits(const FrameQueueLimits& limits) {
    std::lock_guard lock(mutex_);
    limits_ = limits;
}

// Caller holds mutex_. An empty queue is never full, so one frame can always be pushed whatever
// the limits. Span example: frames at 2.0 and 3.0 s against a 1.0 s span count as full.
bool FrameQueue::full_locked() const {
    if (frames_.empty()) return false;
    if (frames_.size() >= limits_.max_frames || bytes_ >= limits_.max_bytes) return true;
    return frames_.back().pts_s - frames_.front().pts_s >= limits_.max_span_s;
}

bool FrameQueue::full() const {
    std::lock_guard lock(mutex_);
    return full_locked();
}

bool FrameQueue::wait_for_room(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!full_locked()) return true;
    // One wait only: a wake that left no room, or the timeout, gives false.
    room_.wait_for(lock, timeout);
    return !full_locked();
}

void FrameQueue::pop_front_locked() {
    bytes_ -= frames_.front().pixels.size();
    frames_.pop_front();
}

void FrameQueue::push(VideoFrame frame) {
    std::vector<uint8_t> spent;
    {
        std::lock_guard lock(mutex_);
        bytes_ += frame.pixels.size();
        frames_.push_back(std::move(frame));
        // Example with the file limits: at most 16 frames and 96 MiB are kept, and the loop never
        // removes the newest frame.
        size_t hard_frames = limits_.max_frames * 2;
        size_t hard_bytes = limits_.max_bytes + limits_.max_bytes / 2;
        while (frames_.size() > 1 && (frames_.size() > hard_frames || bytes_ > hard_bytes)) {
            // Only the first evicted buffer is kept for reuse; the rest are freed with their
            // frames.
            if (spent.empty()) spent = std::move(frames_.front().pixels);
            pop_front_locked();
            ++overflow_drops_;
        }
    }
    // Outside the lock, since recycle() takes mutex_ itself.
    if (!spent.empty()) recycle(std::move(spent));
}

std::optional<DueFrame> FrameQueue::take_due(double clock_s, double early_s, double late_s) {
    std::optional<DueFrame> due;
    std::vector<std::vector<uint8_t>> spent;
    {
        std::lock_guard lock(mutex_);
        size_t skipped = 0;
        // Example: clock 5.0, early 0.02; frames at 4.90, 4.96 and 5.01 are all due, 5.01 is kept
        // and two are counted as skipped.
        while (!frames_.empty() && frames_.front().pts_s - clock_s <= early_s) {
            if (due) {
                spent.push_back(std::move(due->frame.pixels));
                ++skipped;
            }
            bytes_ -= frames_.front().pixels.size();
            due = DueFrame{std::move(frames_.front()), 0};
            frames_.pop_front();
        }
        // With late 0.1, a newest due frame at 4.85 against clock 5.0 is also dropped, and nothing
        // is returned.
        if (due && due->frame.pts_s - clock_s < -late_s) {
            spent.push_back(std::move(due->frame.pixels));
            ++skipped;
            due.reset();
        }
        if (due) due->dropped = skipped;
        if (!spent.empty() || due) room_.notify_all();
    }
    for (auto& pixels : spent) recycle(std::move(pixels));
    return due;
}

void FrameQueue::clear() {
    std::lock_guard lock(mutex_);
    frames_.clear();
    // The spare buffers go too; overflow_drops_ keeps its count.
    spares_.clear();
    bytes_ = 0;
    room_.notify_all();
}

void FrameQueue::notify_all() {
    std::lock_guard lock(mutex_);
    room_.notify_all();
}

size_t FrameQueue::size() const {
    std::lock_guard lock(mutex_);
    return frames_.size();
}

size_t FrameQueue::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

uint64_t FrameQueue::overflow_drops() const {
    std::lock_guard lock(mutex_);
    return overflow_drops_;
}

std::vector<uint8_t> FrameQueue::spare_buffer(size_t bytes) {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < spares_.size(); ++i) {
        // Only an exact size match is reused; buffers of other sizes stay in the pool.
        if (spares_[i].size() == bytes) {
            std::vector<uint8_t> found = std::move(spares_[i]);
            spares_.erase(spares_.begin() + static_cast<std::ptrdiff_t>(i));
            return found;
        }
    }
    return {};
}

void FrameQueue::recycle(std::vector<uint8_t> pixels) {
    if (pixels.empty()) return;
    std::lock_guard lock(mutex_);
    if (spares_.size() >= kMaxSpares) spares_.erase(spares_.begin());
    spares_.push_back(std::move(pixels));
}

}  // namespace kelvane::plugin::rivulo
