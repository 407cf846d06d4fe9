#pragma once
#include <cstddef>
#include <deque>

struct AVPacket;

namespace kelvane::plugin::rivulo {

// Compressed video packets held back while the frame queue is full and the
// audio needs the demultiplexer to go on reading. Packets cost a fraction of
// their decoded frames, so seconds of video wait here cheaply. Decode thread only.
class PacketQueue {
public:
    explicit PacketQueue(size_t max_bytes = size_t{32} << 20) : max_bytes_(max_bytes) {}
    ~PacketQueue();
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    bool empty() const { return packets_.empty(); }
    bool full() const { return bytes_ >= max_bytes_; }
    size_t size() const { return packets_.size(); }
    // Takes over the packet's data (the packet is left blank); false when out of memory.
    [[nodiscard]] bool push(AVPacket* packet);
    // The oldest packet, owned by the caller (av_packet_free); null when empty.
    AVPacket* pop();
    void clear();

private:
    std::deque<AVPacket*> packets_;
    size_t bytes_ = 0;
    size_t max_bytes_;
};

}  // namespace kelvane::plugin::rivulo
