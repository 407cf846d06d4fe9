#pragma once
// What the sessions send: every frame is queued here (sealed when it is an
// application frame) and handed to its socket by the tick's flush, without
// waiting. It owns the outbox (the sessions with bytes waiting) and the count
// of bytes queued across all sessions, with its two bounds: a session whose
// own queue would pass its bound is closed, a frame that would pass the bound
// across sessions is refused.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "murmel/transport/session/session_shared.h"
#include "murmel/transport/session/session_table.h"
#include "murmel/transport/session/session_timers.h"

namespace kelvane::plugin::murmel {

class SessionSender {
public:
    SessionSender(const SessionShared& shared, SessionTable& table, SessionTimers& timers)
        : shared_(shared), table_(table), timers_(timers) {}
    SessionSender(const SessionSender&) = delete;
    SessionSender& operator=(const SessionSender&) = delete;

    [[nodiscard]] bool queue_bytes(Session& session, std::span<const uint8_t> bytes);
    // An application frame is sealed, and refused without an open channel.
    [[nodiscard]] bool queue_frame(Session& session, uint8_t type, uint16_t stream_id, std::string_view payload);
    // A frame the caller encoded: sealed when its header names an application type.
    [[nodiscard]] bool queue_encoded_frame(Session& session, std::span<const uint8_t> frame);
    // One send of what the session has queued, without waiting; false on a
    // write error.
    [[nodiscard]] bool send_queued(Session& session);
    // One send for every session with bytes waiting; the keys of those whose
    // socket failed, to be closed with "write_error".
    std::vector<uint64_t> flush();

    // Listed again under the key it was just moved to.
    void rekeyed(const Session& session);
    // A session closing: its queued bytes count no more.
    void release(const Session& session) { total_queued_ -= session.send_buffer.size(); }
    size_t queued_bytes() const { return total_queued_; }
    void clear();

private:
    void list_for_sending(Session& session);

    const SessionShared& shared_;
    SessionTable& table_;
    SessionTimers& timers_;
    std::vector<SessionRef> outbox_;
    std::vector<SessionRef> flushing_;  // kept between ticks so a steady tick does not allocate
    size_t total_queued_ = 0;
};

}  // namespace kelvane::plugin::murmel
