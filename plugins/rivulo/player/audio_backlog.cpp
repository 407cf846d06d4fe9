#include "rivulo/player/audio_backlog.h"

#include <algorithm>
#include <limits>

namespace kelvane::plugin::rivulo {

void AudioBacklog::append(const float* samples, size_t count) {
    if (head_ > 0 && head_ >= data_.size() / 2) {
        data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    data_.insert(data_.end(), samples, samples + count);
}

size_t AudioBacklog::flush(const std::function<int32_t(const float*, int32_t)>& write) {
    size_t taken = 0;
    while (!empty()) {
        size_t part = std::min(size(), static_cast<size_t>(std::numeric_limits<int32_t>::max()));
        int32_t accepted = write(data_.data() + head_, static_cast<int32_t>(part));
        if (accepted <= 0) break;
        // A host that claims more than it was given is taken at its word only up to the offer.
        size_t n = std::min(static_cast<size_t>(accepted), part);
        head_ += n;
        taken += n;
    }
    if (empty()) clear();
    return taken;
}

void AudioBacklog::clear() {
    data_.clear();
    head_ = 0;
}

}  // namespace kelvane::plugin::rivulo
