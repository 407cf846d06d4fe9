#include "rivulo/player/frame_presenter.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace kelvane::plugin::rivulo {
namespace {

// A frame more than this behind the clock is never shown.
constexpr double kLateS = 0.1;

}  // namespace

void FramePresenter::present(double clock_s, double dt_s, double frame_interval_s) {
    // The newest frame whose time comes before the middle of this host frame
    // is the one closest to its time while on screen; older due frames are
    // skipped rather than shown late one per update.
    double early_s = std::max(0.0, std::min(frame_interval_s, dt_s)) / 2;
    std::optional<DueFrame> due = frames_.take_due(clock_s, early_s, kLateS);
    if (!due) return;
    dropped_frames_ += due->dropped;
    std::vector<uint8_t> spent = std::move(current_frame_.pixels);
    current_frame_ = std::move(due->frame);
    frames_.recycle(std::move(spent));
    ++presented_frames_;
    has_frame_ = true;
}

void FramePresenter::clear() {
    has_frame_ = false;
    current_frame_ = {};
}

}  // namespace kelvane::plugin::rivulo
