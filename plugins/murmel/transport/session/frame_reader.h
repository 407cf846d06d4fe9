#pragma once
// Reading a session's socket and cutting what it read into frames, each
// handed to the FrameSink the reader is given with the read: the tick's
// reads and the hand-over of a losing duplicate both say where frames go. It
// owns each session's received bytes not cut into frames yet (ReceiveQueue),
// the read chunk and the bound on bytes read from one session per tick.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "murmel/protocol/frame.h"
#include "murmel/transport/session/session_closer.h"
#include "murmel/transport/session/session_shared.h"
#include "murmel/transport/session/session_table.h"

namespace kelvane::plugin::murmel {

// Where each frame a session received goes.
class FrameSink {
public:
    // One frame of `session`, which is under `key`; a frame that re-keys the
    // session leaves its new key there.
    virtual void route(Session& session, uint64_t& key, const FrameHeader& header, const std::string& payload) = 0;

protected:
    ~FrameSink() = default;
};

class FrameReader {
public:
    // Bytes asked of the socket at once.
    static constexpr size_t kReadChunk = 4096;
    // Bytes read from one session per tick: reads go on until the socket
    // would block or this is reached, which is more than one tick of an
    // attachment's chunks.
    static constexpr size_t kReadBudget = 512 * 1024;

    FrameReader(const SessionShared& shared, SessionTable& table, SessionCloser& closer)
        : shared_(shared), table_(table), closer_(closer) {}
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // Reads the session until its socket would block or the budget is spent,
    // routing every whole frame as it comes; closes it when the peer closed,
    // the socket failed or a frame is malformed.
    void receive_from(SessionRef ref, FrameSink& sink);
    // Routes the whole frames its buffer holds. The session's key after
    // routing (a re-key changes it), or none when it closed.
    std::optional<uint64_t> extract_frames(uint64_t key, FrameSink& sink);

private:
    const SessionShared& shared_;
    SessionTable& table_;
    SessionCloser& closer_;
    std::array<uint8_t, kReadChunk> chunk_{};
};

}  // namespace kelvane::plugin::murmel
