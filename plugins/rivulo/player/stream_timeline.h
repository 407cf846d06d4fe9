#pragma once

namespace kelvane::plugin::rivulo {

// Keeps one stream's times continuous across timestamp jumps. Inputs that may
// restart or leap their clocks (HLS discontinuities, MPEG-TS splices) would
// otherwise leave every later frame far from the playback clock: frozen when
// the times leap ahead, dropped as late when they fall back. A jump moves
// the stream's offset so that its next item follows the previous one.
class StreamTimeline {
public:
    // `forward_jumps`: also treat a leap ahead as a jump (for inputs whose
    // clocks may leap); a fall back is always one.
    explicit StreamTimeline(bool forward_jumps = false) : forward_jumps_(forward_jumps) {}

    // The continuous time of an item at `time_s` lasting `duration_s`.
    double map(double time_s, double duration_s);
    void reset(bool forward_jumps);
    int jumps() const { return jumps_; }

    static constexpr double kBackwardJumpS = 0.5;
    static constexpr double kForwardJumpS = 10.0;

private:
    bool forward_jumps_;
    bool started_ = false;
    double offset_s_ = 0.0;
    double next_s_ = 0.0;  // where the next item is expected, on the continuous time
    int jumps_ = 0;
};

}  // namespace kelvane::plugin::rivulo
