#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace kelvane::plugin::rivulo {

// Turns the host stream's position (seconds played since the stream was
// created) into media time. The stream starts with the first decoded audio,
// which need not be at time 0 (audio may start seconds after the video), and
// its timestamps may jump; so the decode thread marks where in the written
// samples each run of continuous audio begins and at which media time, and
// the host thread reads the position through those marks.
class AudioClock {
public:
    void reset(int32_t rate, int32_t channels);
    int32_t rate() const { return rate_; }

    // Decode thread: `frames` output frames whose first sample belongs at
    // `time_s` are about to be written. A time more than kResyncS after the
    // end of the previous block (a gap) starts a new run. An earlier one
    // plays on where the previous block ended: demuxers interpolate the
    // times of the frames within one packet, and get them wrong when the
    // sample rate changes mid-stream; a real leap back is a jump that the
    // stream's timeline has already smoothed over.
    void begin_block(double time_s, int64_t frames);
    // Decode thread: the host took `floats` more values (frames × channels).
    void add_written_floats(int64_t floats);

    // Host thread.
    bool started() const;
    double written_s() const;
    int64_t written_frames() const { return written_floats_.load() / channels_; }
    // Media time at a stream position; nothing before the first block.
    std::optional<double> media_time(double position_s);
    // Media time just after the last frame handed in.
    std::optional<double> end_time() const;
    int runs() const;  // runs begun since the reset

    static constexpr double kResyncS = 0.04;

private:
    struct Mark {
        int64_t frame;  // first frame of the run, counted in written frames since the reset
        double time_s;
    };

    mutable std::mutex mutex_;
    std::deque<Mark> marks_;
    int64_t queued_frames_ = 0;
    int runs_ = 0;
    std::atomic<int64_t> written_floats_{0};
    int32_t rate_ = 48000;
    int32_t channels_ = 2;
};

}  // namespace kelvane::plugin::rivulo
