/*
 * Turns each stream's own timestamps into media time in seconds. start() fixes where time 0 lies
 * and gives each stream a fresh timeline. Every decoded frame then passes through video_time() or
 * audio_time(), which map it through its stream's StreamTimeline and remember where the next
 * untimed frame would follow. Jumps the timelines smooth over are counted in an atomic, so the
 * host thread can read the count.
 */
#include "rivulo/player/frame_timing.h"

#include <algorithm>

#include "rivulo/player/media_input.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace kelvane::plugin::rivulo {

void FrameTiming::start(const MediaInput& input) {
    start_pts_s_ = 0.0;
    start_pts_known_ = false;
    // Media time 0 is the earliest start among the streams played, so audio
    // that starts after the video keeps its distance.
    for (int index : {input.video_stream_index(), input.audio_stream_index()}) {
        if (index < 0) continue;
        const AVStream* st = input.stream(index);
        if (st->start_time == AV_NOPTS_VALUE) continue;
        double start = static_cast<double>(st->start_time) * av_q2d(st->time_base);
        // Example: video starting at 10.0 s and audio at 10.5 s put time 0 at 10.0, so the first
        // audio frame lands at 0.5.
        start_pts_s_ = start_pts_known_ ? std::min(start_pts_s_, start) : start;
        start_pts_known_ = true;
    }
    bool discontinuous = input.discontinuous();
    video_ = {input.has_video() ? input.stream(input.video_stream_index()) : nullptr, StreamTimeline(discontinuous)};
    audio_ = {input.audio_stream_index() >= 0 ? input.stream(input.audio_stream_index()) : nullptr,
              StreamTimeline(discontinuous)};
    jumps_.store(0);
}

void FrameTiming::forget() {
    start_pts_s_ = 0.0;
    start_pts_known_ = false;
}

double FrameTiming::video_time(int64_t timestamp, double interval_s) {
    // The clamp moves a video frame from before time 0 to 0, and its successor then follows at
    // interval_s.
    double t = std::max(stamp(video_, timestamp, interval_s), 0.0);
    video_.next_s = t + interval_s;
    return t;
}

double FrameTiming::audio_time(int64_t timestamp, double duration_s) {
    double t = stamp(audio_, timestamp, duration_s);
    audio_.next_s = t + duration_s;
    return t;
}

double FrameTiming::stamp(Track& track, int64_t timestamp, double duration_s) {
    if (timestamp == AV_NOPTS_VALUE) return track.next_s;  // a missing time continues from the previous frame
    double t = static_cast<double>(timestamp) * av_q2d(track.stream->time_base);
    // When no stream named a start, the first timed frame of either stream becomes time 0.
    if (!start_pts_known_) {
        start_pts_s_ = t;
        start_pts_known_ = true;
    }
    int jumps = track.timeline.jumps();
    double mapped = track.timeline.map(t - start_pts_s_, duration_s);
    // A changed count means this frame crossed a jump.
    if (track.timeline.jumps() != jumps) jumps_.fetch_add(1);
    return mapped;
}

}  // namespace kelvane::plugin::rivulo
