/*
 * Reads test pictures and tones back from decoded output. Pixels come from the packed RGBA frame
 * with bounds checks, and the binary frame number and the lower colour pattern are sampled at
 * fixed spots. Audio is split per channel and measured by rising zero crossings and by RMS.
 */
#include "tests/rivulo/support/media_checks.h"

#include <algorithm>
#include <cmath>

namespace kelvane::tests {

Rgba pixel_at(const VideoFrame& frame, int x, int y) {
    if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return {};
    // Four bytes per pixel with rows packed: (x, y) = (2, 1) in a 10-wide frame starts at byte
    // (1*10+2)*4 = 48; a buffer too short for that pixel also yields all zero.
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x)) * 4;
    if (i + 3 >= frame.pixels.size()) return {};
    return {frame.pixels[i], frame.pixels[i + 1], frame.pixels[i + 2], frame.pixels[i + 3]};
}

int frame_number(const VideoFrame& frame) {
    int n = 0;
    // The bit row lies at 8/120 of the height, row 8 of a 120-high frame. Each of the 10 bits is
    // sampled at the centre of one tenth of the width, with bit 0 leftmost, so the largest number
    // read is 1023.
    int y = frame.height * 8 / 120;
    for (int bit = 0; bit < 10; ++bit) {
        int x = static_cast<int>((bit + 0.5) * frame.width / 10.0);
        Rgba p = pixel_at(frame, x, y);
        // Bright (every channel above 180) sets the bit and dark (every channel below 70) leaves
        // it clear; any other colour makes the whole band unreadable.
        if (p.r > 180 && p.g > 180 && p.b > 180) n |= 1 << bit;
        else if (!(p.r < 70 && p.g < 70 && p.b < 70)) return -1;
    }
    return n;
}

bool close_to(const Rgba& p, int r, int g, int b, int tolerance) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

Lower lower_part(const VideoFrame& frame) {
    int y = frame.height * 3 / 4;
    Rgba left = pixel_at(frame, frame.width / 4, y);
    Rgba right = pixel_at(frame, frame.width * 3 / 4, y);
    if (close_to(left, 255, 0, 0) && close_to(right, 0, 0, 255)) return Lower::red_blue;
    if (close_to(left, 0, 255, 0) && close_to(right, 0, 255, 0)) return Lower::green;
    return Lower::other;
}

double mean_luma(const VideoFrame& frame) {
    if (frame.pixels.empty()) return 0.0;
    double sum = 0;
    for (size_t i = 0; i + 3 < frame.pixels.size(); i += 4) {
        sum += 0.299 * frame.pixels[i] + 0.587 * frame.pixels[i + 1] + 0.114 * frame.pixels[i + 2];
    }
    return sum / static_cast<double>(frame.pixels.size() / 4);
}

std::vector<float> channel_of(const std::vector<float>& interleaved, int channels, int channel, size_t first,
                              size_t last) {
    // Only last is clamped to the frame count; a first at or past last gives an empty result.
    size_t frames = interleaved.size() / static_cast<size_t>(channels);
    last = std::min(last, frames);
    std::vector<float> out;
    for (size_t i = first; i < last; ++i)
        out.push_back(interleaved[i * static_cast<size_t>(channels) + static_cast<size_t>(channel)]);
    return out;
}

double tone_frequency(const std::vector<float>& mono, int rate) {
    if (mono.size() < 2 || tone_amplitude(mono) < 0.01) return 0.0;
    size_t first = 0, last = 0, crossings = 0;
    for (size_t i = 1; i < mono.size(); ++i) {
        if (mono[i - 1] < 0.0f && mono[i] >= 0.0f) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    // The span from the first to the last rising crossing holds crossings-1 whole periods: 11
    // crossings over 480 samples at 48000 Hz give 10*48000/480 = 1000 Hz.
    return static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
}

double tone_amplitude(const std::vector<float>& mono) {
    if (mono.empty()) return 0.0;
    double sum = 0;
    for (float v : mono) sum += static_cast<double>(v) * static_cast<double>(v);
    // A sine of peak A has an RMS of A/√2, so the RMS times √2 gives the peak; silence gives 0.
    return std::sqrt(sum / static_cast<double>(mono.size())) * std::sqrt(2.0);
}

}  // namespace kelvane::tests
