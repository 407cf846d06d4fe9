/*
 * Keeps a peer's frames of the kept types in arrival order, with frame and byte counts per peer
 * and in all that `add`, `make_room`, `take` and `clear` keep equal to the sums over the peers. A
 * peer marked full turns away every later frame until `take`, `drop` or `clear` erases its entry.
 * `make_room` frees room in all by emptying other peers' queues whole.
 */
#include "murmel/transport/trust/held_frames.h"

#include <utility>

#include "murmel/protocol/frame.h"

namespace kelvane::plugin::murmel {

bool HeldFrames::keeps_type(uint8_t type) {
    switch (type) {
        case FrameType::chat:
        case FrameType::ack:
        case FrameType::blob_offer:
        case FrameType::blob_accept:
        case FrameType::blob_reject:
        case FrameType::blob_cancel:
            return true;
        default:
            return false;
    }
}

HeldFrames::Added HeldFrames::add(uint64_t peer, uint8_t type, uint16_t stream_id, std::string payload,
                                  std::vector<GaveWay>* gave_way) {
    if (!keeps_type(type)) return Added::refused;
    // The entry is made only after the type check, so a refused type leaves `holds` false, while a
    // frame turned away by a bound leaves the peer held and full.
    Peer& held = peers_[peer];
    if (held.full) return Added::dropped;
    const size_t size = payload.size();
    // Own bounds come first, so nobody else gives way for a frame this peer could not keep anyway;
    // for example, with 128 frames held, the 129th sets full and touches no other peer.
    if (held.frames.size() >= kMaxFramesPerPeer || held.bytes + size > kMaxBytesPerPeer ||
        !make_room(peer, size, gave_way)) {
        held.full = true;
        return Added::full;
    }
    held.frames.push_back(Frame{type, stream_id, std::move(payload)});
    held.bytes += size;
    frames_ += 1;
    bytes_ += size;
    return Added::held;
}

bool HeldFrames::make_room(uint64_t peer, size_t size, std::vector<GaveWay>* gave_way) {
    for (;;) {
        // The `+ 1` counts the frame about to be added: at 1024 frames in all it is over even when
        // the bytes fit.
        const bool frames_over = frames_ + 1 > kMaxFrames;
        const bool bytes_over = bytes_ + size > kMaxBytes;
        if (!frames_over && !bytes_over) return true;
        // The largest by the measure that is over: one or two give way, not many small ones.
        auto largest = peers_.end();
        for (auto it = peers_.begin(); it != peers_.end(); ++it) {
            // Emptied peers are skipped, so each pass empties a different peer and the loop ends.
            if (it->first == peer || it->second.frames.empty()) continue;
            if (largest == peers_.end()) {
                largest = it;
            } else if (bytes_over ? it->second.bytes > largest->second.bytes
                                  : it->second.frames.size() > largest->second.frames.size()) {
                largest = it;
            }
        }
        // Nobody else holds anything, so `add` marks the asking peer full.
        if (largest == peers_.end()) return false;
        Peer& other = largest->second;
        if (gave_way != nullptr) gave_way->push_back(GaveWay{largest->first, other.frames.size()});
        frames_ -= other.frames.size();
        bytes_ -= other.bytes;
        other.frames.clear();
        other.bytes = 0;
        // The entry stays, marked full, so `incomplete` reports it and its later frames are
        // dropped.
        other.full = true;
    }
}

bool HeldFrames::incomplete(uint64_t peer) const {
    auto it = peers_.find(peer);
    return it != peers_.end() && it->second.full;
}

std::vector<HeldFrames::Frame> HeldFrames::take(uint64_t peer) {
    std::vector<Frame> taken;
    auto it = peers_.find(peer);
    if (it == peers_.end()) return taken;
    taken.reserve(it->second.frames.size());
    for (Frame& frame : it->second.frames) taken.push_back(std::move(frame));
    frames_ -= it->second.frames.size();
    bytes_ -= it->second.bytes;
    peers_.erase(it);
    return taken;
}

size_t HeldFrames::drop(uint64_t peer) {
    return take(peer).size();
}

void HeldFrames::clear() {
    peers_.clear();
    frames_ = 0;
    bytes_ = 0;
}

// In ascending node id, from the ordered map.
std::vector<uint64_t> HeldFrames::peers() const {
    std::vector<uint64_t> list;
    list.reserve(peers_.size());
    for (const auto& entry : peers_) list.push_back(entry.first);
    return list;
}

size_t HeldFrames::frames_of(uint64_t peer) const {
    auto it = peers_.find(peer);
    return it == peers_.end() ? 0 : it->second.frames.size();
}

}  // namespace kelvane::plugin::murmel
