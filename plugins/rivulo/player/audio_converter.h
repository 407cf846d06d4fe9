#pragma once
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AVFrame;
struct SwrContext;

namespace kelvane::plugin::rivulo {

// Decoded audio to interleaved 32-bit float at the host's rate and channel
// count (FFmpeg's default layout for that count). A frame whose rate, sample
// format or channel layout differs from the previous one gets a resampler
// built for it, so the output block is always sized for what is converted.
class AudioConverter {
public:
    AudioConverter() = default;
    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;

    void set_output(int32_t rate, int32_t channels);
    // Builds the resampler for an input (checked at open with the decoder's values).
    [[nodiscard]] bool prepare(const AVChannelLayout& layout, int sample_format, int32_t rate);
    // Converts one frame into `out` (resized to the floats produced); returns
    // the frames (samples per channel) produced, 0 when nothing came out and
    // -1 when the frame cannot be converted.
    [[nodiscard]] int convert(const AVFrame& frame, std::vector<float>& out);
    void reset();
    // Output frames the resampler holds back (0 before the first conversion).
    int64_t delay_frames() const;

    int32_t output_rate() const { return out_rate_; }
    int32_t output_channels() const { return out_channels_; }
    int32_t input_rate() const { return in_rate_; }
    int rebuilds() const { return rebuilds_; }

private:
    SwrContext* context_ = nullptr;
    int32_t out_rate_ = 48000;
    int32_t out_channels_ = 2;
    int32_t in_rate_ = 0;
    int in_format_ = -1;
    AVChannelLayout in_layout_{};
    int rebuilds_ = 0;
};

}  // namespace kelvane::plugin::rivulo
