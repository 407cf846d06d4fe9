#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rivulo/model/video_frame.h"

namespace kelvane::tests {

using plugin::rivulo::VideoFrame;

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};

// The pixel at (x, y); all zero outside the picture.
Rgba pixel_at(const VideoFrame& frame, int x, int y);
// The number in the test pictures' top band (see make_test_media.sh); -1 when
// a block is neither clearly white nor clearly black.
int frame_number(const VideoFrame& frame);
// What the lower part of a test picture shows.
enum class Lower { red_blue, green, other };
Lower lower_part(const VideoFrame& frame);
bool close_to(const Rgba& p, int r, int g, int b, int tolerance = 40);
double mean_luma(const VideoFrame& frame);

// One channel of interleaved samples, from `first` to `last` frame (clamped).
std::vector<float> channel_of(const std::vector<float>& interleaved, int channels, int channel, size_t first = 0,
                              size_t last = SIZE_MAX);
// Frequency by counting rising zero crossings; 0 for silence.
double tone_frequency(const std::vector<float>& mono, int rate);
// Peak amplitude estimated from the RMS of a sine.
double tone_amplitude(const std::vector<float>& mono);

}  // namespace kelvane::tests
