/*
 * Chooses which program (variant) of a multi-program input to keep and which video and audio
 * streams to play. keep_matching_program builds one candidate per program from its variant_bitrate
 * metadata and its largest video size. best_matching_program scores those candidates against the
 * requested size and rate. The other programs, and every stream outside the kept one, are then
 * marked discarded. The stream choosers ask av_find_best_stream within the kept program and fall
 * back to the largest undiscarded stream. discard_streams_except finally drops everything except
 * the two streams chosen.
 */
#include "rivulo/player/stream_choice.h"

#include <cstdlib>
#include <limits>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace kelvane::plugin::rivulo {
namespace {

// A zero distance when either height is unknown makes such candidates tie on size. For example, a
// wish of 1280x720 against a 1920x1080 candidate gives 360 + 640 = 1000.
int64_t size_distance(const ProgramCandidate& p, int32_t width, int32_t height) {
    if (height <= 0 || p.height <= 0) return 0;
    int64_t d = std::llabs(int64_t{p.height} - height);
    if (width > 0 && p.width > 0) d += std::llabs(int64_t{p.width} - width);
    return d;
}

// The wish is in kbps and the candidate in bits per second. A 2500 kbps wish against 2,800,000
// gives 300,000.
int64_t rate_distance(const ProgramCandidate& p, int32_t tbr_kbps) {
    if (tbr_kbps <= 0 || p.bit_rate <= 0) return 0;
    return std::llabs(p.bit_rate - int64_t{tbr_kbps} * 1000);
}

bool program_has_stream(const AVProgram* program, unsigned stream) {
    for (unsigned i = 0; i < program->nb_stream_indexes; ++i) {
        if (program->stream_index[i] == stream) return true;
    }
    return false;
}

// The first stream of the program, which makes av_find_best_stream search the program only.
int related_stream_of(const AVFormatContext* format, int program) {
    // An out-of-range program, or one with no streams, yields -1, and av_find_best_stream then
    // searches every stream.
    if (program < 0 || static_cast<unsigned>(program) >= format->nb_programs) return -1;
    const AVProgram* p = format->programs[program];
    return p->nb_stream_indexes > 0 ? static_cast<int>(p->stream_index[0]) : -1;
}

int best_stream(AVFormatContext* format, AVMediaType type, int program) {
    // Within a kept program only: a stream of a discarded one would fetch its segments again.
    int related = related_stream_of(format, program);
    // When no stream of the type is found the result is negative, and the callers fall back to
    // largest_stream.
    return av_find_best_stream(format, type, -1, related, nullptr, 0);
}

// The stream of `type` with the largest `measure`, the first on ties; -1 when none.
template <class Measure>
int largest_stream(const AVFormatContext* format, AVMediaType type, Measure measure) {
    int best = -1;
    // Starting below zero lets a first stream whose measure is 0 still be chosen.
    int64_t best_value = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* par = format->streams[i]->codecpar;
        // Streams discarded with AVDISCARD_ALL are skipped, so a variant dropped earlier is never
        // picked here.
        if (par->codec_type != type || format->streams[i]->discard >= AVDISCARD_ALL) continue;
        int64_t value = measure(*par);
        if (value > best_value) {
            best = static_cast<int>(i);
            best_value = value;
        }
    }
    return best;
}

}  // namespace

int best_matching_program(const std::vector<ProgramCandidate>& programs, int32_t width, int32_t height,
                          int32_t tbr_kbps) {
    if (programs.empty()) return -1;
    // Only a height or a rate counts as a wish, because size_distance ignores a width given
    // without a height.
    bool any_wish = height > 0 || tbr_kbps > 0;
    int best = 0;
    for (int i = 1; i < static_cast<int>(programs.size()); ++i) {
        const ProgramCandidate& p = programs[static_cast<size_t>(i)];
        const ProgramCandidate& b = programs[static_cast<size_t>(best)];
        if (!any_wish) {
            // With no wishes the highest bit rate wins, and the strict comparison keeps the
            // earlier program on ties.
            if (p.bit_rate > b.bit_rate) best = i;
            continue;
        }
        int64_t ps = size_distance(p, width, height), bs = size_distance(b, width, height);
        // Size decides first and rate only breaks size ties. With a 720 wish, a 1080 candidate
        // scores 360 and a 720 candidate scores 0, so the 720 one is kept.
        if (ps < bs || (ps == bs && rate_distance(p, tbr_kbps) < rate_distance(b, tbr_kbps))) best = i;
    }
    return best;
}

int keep_matching_program(AVFormatContext* format, const MediaOpenRequest& request) {
    // Fewer than two programs leaves nothing to choose, so nothing is discarded and -1 means no
    // program restriction.
    if (format->nb_programs < 2) return -1;
    std::vector<ProgramCandidate> candidates;
    candidates.reserve(format->nb_programs);
    for (unsigned i = 0; i < format->nb_programs; ++i) {
        const AVProgram* program = format->programs[i];
        ProgramCandidate c;
        if (const AVDictionaryEntry* e = av_dict_get(program->metadata, "variant_bitrate", nullptr, 0)) {
            // strtoll reads the leading decimal digits, and text that is not a number yields 0.
            c.bit_rate = std::strtoll(e->value, nullptr, 10);
        }
        for (unsigned s = 0; s < program->nb_stream_indexes; ++s) {
            // Stream indexes beyond nb_streams are skipped rather than read.
            if (program->stream_index[s] >= format->nb_streams) continue;
            const AVCodecParameters* par = format->streams[program->stream_index[s]]->codecpar;
            // The video stream with the largest area gives the candidate its size, with the
            // product taken in 64 bits.
            if (par->codec_type == AVMEDIA_TYPE_VIDEO &&
                int64_t{par->width} * par->height > int64_t{c.width} * c.height) {
                c.width = par->width;
                c.height = par->height;
            }
        }
        candidates.push_back(c);
    }
    int kept = best_matching_program(candidates, request.width, request.height, request.tbr);
    for (unsigned i = 0; i < format->nb_programs; ++i) {
        // kept is a valid index here because candidates holds at least two entries.
        if (static_cast<int>(i) != kept) format->programs[i]->discard = AVDISCARD_ALL;
    }
    const AVProgram* program = format->programs[kept];
    for (unsigned s = 0; s < format->nb_streams; ++s) {
        // Streams that belong to no kept program are discarded too, so probing reads nothing from
        // them.
        if (!program_has_stream(program, s)) format->streams[s]->discard = AVDISCARD_ALL;
    }
    return kept;
}

int choose_video_stream(AVFormatContext* format, int program) {
    int found = best_stream(format, AVMEDIA_TYPE_VIDEO, program);
    if (found >= 0) return found;
    return largest_stream(format, AVMEDIA_TYPE_VIDEO,
                          [](const AVCodecParameters& p) { return int64_t{p.width} * p.height; });
}

int choose_audio_stream(AVFormatContext* format, int program) {
    int found = best_stream(format, AVMEDIA_TYPE_AUDIO, program);
    if (found >= 0) return found;
    return largest_stream(format, AVMEDIA_TYPE_AUDIO,
                          [](const AVCodecParameters& p) { return int64_t{p.ch_layout.nb_channels} * p.sample_rate; });
}

void discard_streams_except(AVFormatContext* format, int keep_a, int keep_b) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        int index = static_cast<int>(i);
        // A keep index of -1 matches no stream, so with no audio chosen only the video stays.
        format->streams[i]->discard = index == keep_a || index == keep_b ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
}

}  // namespace kelvane::plugin::rivulo
