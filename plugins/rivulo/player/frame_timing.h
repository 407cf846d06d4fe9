#pragma once
#include <atomic>
#include <cstdint>

#include "rivulo/player/stream_timeline.h"

struct AVStream;

namespace kelvane::plugin::rivulo {

class MediaInput;

// Media time for decoded frames: where media time 0 lies (the earliest start
// among the streams played, else the time of the first frame decoded), each
// stream's timeline over timestamp jumps, and where a stream's next frame
// follows when it comes without a time.
//
// The host thread sets it up at open, before the decode thread starts; from
// then on the decode thread alone uses it. Only the count of jumps is read
// on the host thread.
class FrameTiming {
public:
    // Media time 0 and fresh timelines for the streams the input plays.
    void start(const MediaInput& input);
    void forget();  // the input is closed: no start known

    // Media time of a frame with this timestamp (AV_NOPTS_VALUE for none), never before 0.
    double video_time(int64_t timestamp, double interval_s);
    double audio_time(int64_t timestamp, double duration_s);
    int jumps() const { return jumps_.load(); }  // smoothed over since the start, both streams

private:
    struct Track {
        const AVStream* stream = nullptr;
        StreamTimeline timeline;
        double next_s = 0.0;
    };

    double stamp(Track& track, int64_t timestamp, double duration_s);

    Track video_;
    Track audio_;
    double start_pts_s_ = 0.0;  // media time 0 on the streams' own time
    bool start_pts_known_ = false;
    std::atomic<int> jumps_{0};
};

}  // namespace kelvane::plugin::rivulo
