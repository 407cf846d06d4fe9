/*
 * Fakes the host's audio capture: install points five entries of a host table at lambdas that act
 * on whichever CaptureFake current() returns, so current() must be set before any of them runs.
 * Each call is logged as one line in calls. A read serves the next queued buffer in given, or else
 * a continuing sine, and returns the count written unless reported overrides it.
 */
#pragma once
// Interim stand-in for the host's audio capture, until the development host offers it.
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "kelvane/plugin_api.h"

namespace kelvane::tests {

struct CaptureFake {
    bool refuse = false;
    bool sine = true;
    double frequency = 1000.0;
    float amplitude = 0.5f;
    double phase = 0.0;
    size_t per_read = 4096;
    std::deque<std::vector<float>> given;  // per-read overrides
    std::optional<int64_t> reported;
    std::vector<std::string> calls;

    static CaptureFake*& current() {
        static CaptureFake* f = nullptr;
        return f;
    }
    static void install(KelvaneHostTable& t) {
        t.audio_capture_open = [](KelvaneHost*) -> uint32_t {
            CaptureFake& f = *current();
            f.calls.push_back(f.refuse ? "open -> 0" : "open -> 1");
            return f.refuse ? 0 : 1;
        };
        t.audio_capture_start = [](KelvaneHost*, uint32_t id) {
            current()->calls.push_back("start " + std::to_string(id));
        };
        t.audio_capture_stop = [](KelvaneHost*, uint32_t id) {
            current()->calls.push_back("stop " + std::to_string(id));
        };
        t.audio_capture_close = [](KelvaneHost*, uint32_t id) {
            current()->calls.push_back("close " + std::to_string(id));
        };
        t.audio_capture_read = [](KelvaneHost*, uint32_t id, float* buffer, uint64_t capacity) -> int64_t {
            CaptureFake& f = *current();
            size_t n = 0;
            if (!f.given.empty()) {
                // A queued buffer is consumed by a single read even when capacity cuts it short;
                // its tail is dropped.
                std::vector<float> v = std::move(f.given.front());
                f.given.pop_front();
                n = std::min<size_t>(v.size(), capacity);
                for (size_t i = 0; i < n; ++i) buffer[i] = v[i];
            } else if (f.sine) {
                n = std::min<size_t>(f.per_read, capacity);
                for (size_t i = 0; i < n; ++i) {
                    buffer[i] = f.amplitude * static_cast<float>(std::sin(f.phase));
                    // phase persists across reads, so consecutive reads continue one unbroken sine
                    // at a fixed 48000 Hz rate.
                    f.phase += 2.0 * M_PI * f.frequency / 48000.0;
                }
            }
            // reported replaces the returned count without changing what was written, so a read
            // may claim any count; with sine off and nothing queued it writes nothing.
            int64_t result = f.reported ? *f.reported : static_cast<int64_t>(n);
            f.calls.push_back("read " + std::to_string(id) + " " + std::to_string(capacity) + " -> " +
                              std::to_string(result));
            return result;
        };
    }
};

}  // namespace kelvane::tests
