/*
 * Turns decoded FFmpeg frames into interleaved 32-bit float at a chosen output rate and channel
 * count through one swresample context. convert calls prepare for every frame. prepare keeps the
 * context while the input rate, sample format and layout match the last ones, and otherwise
 * rebuilds it and counts the build. set_output and reset free the context, so the next prepare
 * builds a new one.
 */
#include "rivulo/player/audio_converter.h"

#include <limits>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace kelvane::plugin::rivulo {

AudioConverter::~AudioConverter() {
    reset();
}

void AudioConverter::reset() {
    swr_free(&context_);
    av_channel_layout_uninit(&in_layout_);
    in_rate_ = 0;
    in_format_ = -1;
    rebuilds_ = 0;
}

void AudioConverter::set_output(int32_t rate, int32_t channels) {
    // An unchanged output keeps the context, so repeating the call costs no rebuild.
    if (rate == out_rate_ && channels == out_channels_) return;
    // With no context, prepare skips its reuse check and builds one for the new output.
    swr_free(&context_);
    out_rate_ = rate;
    out_channels_ = channels;
}

bool AudioConverter::prepare(const AVChannelLayout& given_layout, int sample_format, int32_t rate) {
    // Some decoders leave the order unspecified: take the default layout for the count.
    AVChannelLayout layout{};
    if (given_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&given_layout) == 0) {
        if (given_layout.nb_channels <= 0) return false;
        av_channel_layout_default(&layout, given_layout.nb_channels);
    } else if (av_channel_layout_copy(&layout, &given_layout) < 0) {
        return false;
    }
    if (context_ && rate == in_rate_ && sample_format == in_format_ &&
        av_channel_layout_compare(&layout, &in_layout_) == 0) {
        av_channel_layout_uninit(&layout);
        return true;
    }
    swr_free(&context_);
    av_channel_layout_uninit(&in_layout_);
    in_layout_ = layout;  // takes over what `layout` owned
    in_rate_ = rate;
    in_format_ = sample_format;
    // The input is recorded even when no context can be built for it; because context_ stays null,
    // the next call retries instead of reusing.
    if (rate <= 0 || sample_format < 0 || out_rate_ <= 0 || out_channels_ <= 0) return false;
    AVChannelLayout out_layout{};
    av_channel_layout_default(&out_layout, out_channels_);
    int r = swr_alloc_set_opts2(&context_, &out_layout, AV_SAMPLE_FMT_FLT, out_rate_, &in_layout_,
                                static_cast<AVSampleFormat>(sample_format), rate, 0, nullptr);
    av_channel_layout_uninit(&out_layout);
    if (r < 0 || !context_ || swr_init(context_) < 0) {
        swr_free(&context_);
        return false;
    }
    ++rebuilds_;
    return true;
}

int64_t AudioConverter::delay_frames() const {
    // The delay is given in output-rate frames, since swr_get_delay counts in the rate it is
    // passed.
    return context_ ? swr_get_delay(context_, out_rate_) : 0;
}

int AudioConverter::convert(const AVFrame& frame, std::vector<float>& out) {
    if (!prepare(frame.ch_layout, frame.format, frame.sample_rate)) return -1;
    int64_t capacity =
        av_rescale_rnd(swr_get_delay(context_, in_rate_) + frame.nb_samples, out_rate_, in_rate_, AV_ROUND_UP);
    if (capacity <= 0) return 0;
    // Keeps capacity times channels within int.
    if (capacity > std::numeric_limits<int>::max() / out_channels_) return -1;
    out.assign(static_cast<size_t>(capacity) * static_cast<size_t>(out_channels_), 0.0f);
    auto* target = reinterpret_cast<uint8_t*>(out.data());
    int produced = swr_convert(context_, &target, static_cast<int>(capacity),
                               const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    if (produced < 0) {
        out.clear();
        return -1;
    }
    // Trims the zero-filled block to the frames actually produced.
    out.resize(static_cast<size_t>(produced) * static_cast<size_t>(out_channels_));
    return produced;
}

}  // namespace kelvane::plugin::rivulo
