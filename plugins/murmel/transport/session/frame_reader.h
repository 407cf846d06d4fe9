#pragma once
// Reading a session's socket and cutting what it read into frames, each
// handed to the FrameSink the reader is given with the read. It owns each
// session's received bytes not cut into frames yet (ReceiveQueue), the read
// chunk and the bound on bytes read from one session per tick.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "murmel/protocol/frame.h"
#include "murmel/transport/session/session_closer.h"
#include "murmel/transport/session/session_shared.h"
#include "murmel/transport/session/session_table.h"

namespace kelvane::plugin::murmel {

// Where each frame a session received goes.
class FrameSink {
public:
    // One frame of `session`. False when the frames after it must wait: the
    // session is to be settled first (an accepted one whose handshake just
    // finished), and its reader stops there, leaving them in its buffer.
    [[nodiscard]] virtual bool route(Session& session, const FrameHeader& header, const std::string& payload) = 0;

protected:
    ~FrameSink() = default;
};

// Where a read of one session stopped.
enum class ReadStop {
    // Its socket would block or failed, the budget is spent, or it closed.
    done,
    // The sink asked for it to be settled first: the frames after that one
    // wait in its buffer for a drain.
    settle,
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
    ReadStop receive_from(SessionRef ref, FrameSink& sink);
    // Routes the whole frames its buffer holds already, then reads it as
    // receive_from does: a session whose frames waited for it to be settled,
    // or a duplicate handing over what the peer wrote into it.
    ReadStop drain(SessionRef ref, FrameSink& sink);

private:
    enum class Cut {
        all,     // every whole frame was routed
        settle,  // the sink asked to settle the session first
        closed,  // the session closed
    };
    // Routes the whole frames its buffer holds.
    Cut cut_frames(SessionRef ref, FrameSink& sink);

    const SessionShared& shared_;
    SessionTable& table_;
    SessionCloser& closer_;
    std::array<uint8_t, kReadChunk> chunk_{};
};

}  // namespace kelvane::plugin::murmel
