/*
 * Keeps compressed packets in first-in, first-out order. Each one is held in its own allocated
 * AVPacket that takes over the caller's data. A running byte total goes up on push and down on pop
 * by each packet's size, with negative sizes counted as zero.
 */
#include "rivulo/player/packet_queue.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace kelvane::plugin::rivulo {

PacketQueue::~PacketQueue() {
    // Every packet still queued is freed here, so the queue owns whatever was never popped.
    clear();
}

bool PacketQueue::push(AVPacket* packet) {
    AVPacket* held = av_packet_alloc();
    if (!held) return false;
    av_packet_move_ref(held, packet);
    bytes_ += static_cast<size_t>(held->size > 0 ? held->size : 0);
    packets_.push_back(held);
    return true;
}

AVPacket* PacketQueue::pop() {
    if (packets_.empty()) return nullptr;
    AVPacket* p = packets_.front();
    packets_.pop_front();
    bytes_ -= static_cast<size_t>(p->size > 0 ? p->size : 0);
    return p;
}

void PacketQueue::clear() {
    // av_packet_free releases each held packet and its data, and the byte total goes back to zero.
    for (AVPacket* p : packets_) av_packet_free(&p);
    packets_.clear();
    bytes_ = 0;
}

}  // namespace kelvane::plugin::rivulo
