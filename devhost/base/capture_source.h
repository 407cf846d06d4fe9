#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::devhost {

// The rate the host's audio capture makes its samples at.
inline constexpr int kCaptureSampleRate = 48000;

// What the host "hears". A sine is made at kCaptureSampleRate from the host
// clock, its phase running on across frames and reads. Silence delivers
// nothing at all, as a loopback capture does while nothing plays.
struct CaptureSource {
    enum class Kind : uint8_t { silence, sine };
    Kind kind = Kind::silence;
    double frequency = 1000.0;  // Hz
    float amplitude = 0.5f;

    static CaptureSource sine(double frequency, float amplitude = 0.5f) {
        return CaptureSource{Kind::sine, frequency, amplitude};
    }
    static CaptureSource silent() { return CaptureSource{}; }
};

// "silence", "sine", "sine:HZ" or "sine:HZ:AMPLITUDE" (HZ above 0 and below
// 24000, AMPLITUDE from 0 to 1). Nothing, with the reason, for anything else.
std::optional<CaptureSource> parse_capture_source(std::string_view text, std::string* error = nullptr);
std::string describe(const CaptureSource& source);  // "sine 1000 Hz amplitude 0.5", "silence"

}  // namespace kelvane::devhost
