#pragma once
// Frames a peer sent before the user decided whether to trust it. A peer's
// first words usually come while the question is still open on this side:
// they wait here, in arrival order and unacknowledged, and are handled once
// the peer is trusted, in the same session; on a block, or when the session
// ends, they are forgotten. The sender keeps what was not acknowledged and
// sends it again on its next session, so nothing dropped here is lost.
//
// Bounded per peer and in all. Past its own bound a peer's frame is not
// kept, and neither is any later one of that peer until the decision or the
// end of the session: what is handled is always everything the peer sent up
// to a point, never a message written after one that was dropped. Such a
// peer is incomplete: once it is trusted, its session has to end after what
// it held is handled, so that the rest comes again at once, in order.
//
// A peer within its own bound always finds room: when all peers together are
// at the bound in all, the largest other holder gives way, its frames
// dropped, and it is incomplete from then on. So no peer, nor a crowd of
// strangers, can crowd out another's first words.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace kelvane::plugin::murmel {

class HeldFrames {
public:
    // A resend window of a backlog (64) and as many written meanwhile; few
    // people write more before the other side answers.
    static constexpr size_t kMaxFramesPerPeer = 128;
    // Eight chat frames of the largest size, or the 128 of ordinary texts.
    static constexpr size_t kMaxBytesPerPeer = 512 * 1024;
    // In all: what a peer's delivered ids remember, so everything released
    // at once is told apart from what comes again.
    static constexpr size_t kMaxFrames = 1024;
    static constexpr size_t kMaxBytes = 2 * 1024 * 1024;

    struct Frame {
        uint8_t type = 0;
        uint16_t stream_id = 0;
        std::string payload;
    };

    // What is worth keeping: chat and its acknowledgement, and the offer,
    // answer and cancellation of an attachment that follows a chat message.
    // Typing notices would be stale by then; chunks come only after an
    // accepted offer, which an undecided peer never gets.
    static bool keeps_type(uint8_t type);

    enum class Added {
        held,     // kept after the peer's earlier frames
        refused,  // not a type that is kept; nothing changed
        full,     // the peer's own bound was reached just now: not kept, nor any later one of the peer
        dropped,  // not kept: the peer reached its bound or gave way before
    };
    // A peer whose frames were dropped to make room for another's.
    struct GaveWay {
        uint64_t peer = 0;
        size_t frames = 0;
    };
    // Those that gave way for this frame are added to `gave_way` when given.
    Added add(uint64_t peer, uint8_t type, uint16_t stream_id, std::string payload,
              std::vector<GaveWay>* gave_way = nullptr);

    // The peer has frames held, or reached a bound: its later frames wait for
    // the decision too.
    bool holds(uint64_t peer) const { return peers_.count(peer) != 0; }
    // The peer reached its bound or gave way: what is held of it is not all
    // it sent in this session.
    bool incomplete(uint64_t peer) const;
    // The peer's frames, oldest first; the peer holds nothing afterwards.
    std::vector<Frame> take(uint64_t peer);
    // Forgets the peer's frames; how many there were.
    size_t drop(uint64_t peer);
    void clear();

    bool empty() const { return peers_.empty(); }
    std::vector<uint64_t> peers() const;
    size_t frames_of(uint64_t peer) const;
    size_t frame_count() const { return frames_; }
    size_t byte_count() const { return bytes_; }

private:
    struct Peer {
        std::deque<Frame> frames;
        size_t bytes = 0;
        bool full = false;
    };

    // Drops the frames of the largest holders other than `peer` until one
    // more frame of `size` bytes fits in all; false when nobody else holds any.
    bool make_room(uint64_t peer, size_t size, std::vector<GaveWay>* gave_way);

    std::map<uint64_t, Peer> peers_;
    size_t frames_ = 0;
    size_t bytes_ = 0;
};

}  // namespace kelvane::plugin::murmel
