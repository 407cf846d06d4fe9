/*
 * Appends at the back and consumes by advancing head_, clamped to the live size; emptying the
 * queue resets its storage.
 */
#include "murmel/transport/session/byte_queue.h"

#include <algorithm>

namespace kelvane::plugin::murmel {

void ByteQueue::append(std::span<const uint8_t> bytes) {
    data_.insert(data_.end(), bytes.begin(), bytes.end());
}

void ByteQueue::consume(size_t count) {
    head_ += std::min(count, size());
    if (head_ == data_.size()) {
        clear();
    } else if (head_ >= 4096 && head_ >= size()) {
        data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
}

void ByteQueue::clear() {
    data_.clear();
    head_ = 0;
}

}  // namespace kelvane::plugin::murmel
