#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kelvane::plugin::rivulo {

// Converted audio the host has not taken yet. The decode thread keeps up to
// about a second here instead of waiting in the host's write: a video decoder
// with frame threads hands out each picture only several packets later, and
// while the thread waited on a small host buffer those pictures would come
// out late. Decode thread only.
class AudioBacklog {
public:
    void append(const float* samples, size_t count);
    size_t size() const { return data_.size() - head_; }  // floats
    bool empty() const { return size() == 0; }
    // Offers the backlog to `write` (which returns the floats it took, 0 or
    // less when full) until it takes nothing more; returns the floats taken.
    size_t flush(const std::function<int32_t(const float*, int32_t)>& write);
    void clear();

private:
    std::vector<float> data_;
    size_t head_ = 0;
};

}  // namespace kelvane::plugin::rivulo
