#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvane::plugin::murmel {

// Bytes that arrive at the back and leave from the front. Taking bytes off the
// front only moves an offset; the storage is compacted once the dead front
// outgrows the live part, so a steady stream costs no quadratic copying.
class ByteQueue {
public:
    size_t size() const { return data_.size() - head_; }
    bool empty() const { return size() == 0; }
    const uint8_t* data() const { return data_.data() + head_; }
    std::span<const uint8_t> view() const { return {data(), size()}; }

    void append(std::span<const uint8_t> bytes);
    void consume(size_t count);
    void clear();

private:
    std::vector<uint8_t> data_;
    size_t head_ = 0;
};

}  // namespace kelvane::plugin::murmel
