#pragma once
#include <atomic>
#include <cstdint>

namespace kelvane::devhost {

// The host's time, in seconds since the host started, moved only by frames:
// each frame adds its frame time (a fixed step, or the real time since the
// previous frame). Services that play or capture sound measure against it, so
// tests get the same samples whatever the machine's speed.
// Read from any thread; moved on the host thread.
class HostClock {
public:
    double now() const { return seconds_.load(std::memory_order_acquire); }
    uint64_t frames() const { return frames_.load(std::memory_order_acquire); }

    // Negative or non-finite steps are taken as 0: the clock never runs back.
    void advance(double seconds);

private:
    std::atomic<double> seconds_{0.0};
    std::atomic<uint64_t> frames_{0};
};

}  // namespace kelvane::devhost
