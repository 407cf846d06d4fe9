#pragma once
#include <cstdint>
#include <vector>

#include "rivulo/model/playback_records.h"

struct AVFormatContext;

namespace kelvane::plugin::rivulo {

// What is known of one program (an HLS master's variant) before decoding.
struct ProgramCandidate {
    int32_t width = 0;  // of its largest video stream, 0 when not known yet
    int32_t height = 0;
    int64_t bit_rate = 0;  // bit/s as the master announced it, 0 when unknown
};

// The candidate closest to the wanted size, then to the wanted total bit rate
// (kbit/s); sizes count only where both sides know them. Without any wish the
// highest bit rate wins (the first on ties). -1 for an empty list.
[[nodiscard]] int best_matching_program(const std::vector<ProgramCandidate>& programs, int32_t width, int32_t height,
                                        int32_t tbr_kbps);

// An input with several programs (an HLS master) reads the segments of every
// program whose streams are left undiscarded: keep the one that matches the
// request and discard the others with their streams. Must run before the
// first packet is read. Returns the kept program's position, -1 when the
// input has fewer than two programs.
[[nodiscard]] int keep_matching_program(AVFormatContext* format, const MediaOpenRequest& request);

// The video stream to decode: FFmpeg's best (within `program` when one was
// kept), else the largest picture; -1 when there is none.
[[nodiscard]] int choose_video_stream(AVFormatContext* format, int program);
// The audio stream to decode: FFmpeg's best (within `program` when it has
// one), else the most channels × samples per second; -1 when there is none.
[[nodiscard]] int choose_audio_stream(AVFormatContext* format, int program);

// Every stream but the two given (-1 for none) is discarded, so the demuxer
// neither returns nor fetches it.
void discard_streams_except(AVFormatContext* format, int keep_a, int keep_b);

}  // namespace kelvane::plugin::rivulo
