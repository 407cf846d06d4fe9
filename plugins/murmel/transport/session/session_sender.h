#pragma once
// What the sessions send: every frame is queued here (sealed when it is an
// application frame) and handed to its socket by the tick's flush, without
// waiting; a frame queued as held waits, with what follows it, until the
// holds are let go. It owns each session's queue (SendQueue), the outbox (the
// sessions with bytes waiting) and the count of bytes queued across all
// sessions, with its two bounds: a session whose own queue would pass its
// bound is closed, a frame that would pass the bound across sessions is
// refused. As an index of the table it follows every re-key, removal and
// clear there.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "murmel/transport/session/session_index.h"
#include "murmel/transport/session/session_shared.h"
#include "murmel/transport/session/session_table.h"
#include "murmel/transport/session/session_transitions.h"

namespace kelvane::plugin::murmel {

class SessionSender final : public SessionIndex {
public:
    SessionSender(const SessionShared& shared, SessionTable& table, SessionTransitions& transitions);
    SessionSender(const SessionSender&) = delete;
    SessionSender& operator=(const SessionSender&) = delete;

    [[nodiscard]] bool queue_bytes(Session& session, std::span<const uint8_t> bytes);
    // An application frame is sealed, and refused without an open channel.
    [[nodiscard]] bool queue_frame(Session& session, uint8_t type, uint16_t stream_id, std::string_view payload);
    // A frame the caller encoded: sealed when its header names an application type.
    [[nodiscard]] bool queue_encoded_frame(Session& session, std::span<const uint8_t> frame);
    // Like queue_frame, but the frame and whatever is queued on the session
    // after it wait until release_held; the bytes keep their order.
    [[nodiscard]] bool queue_frame_held(Session& session, uint8_t type, uint16_t stream_id, std::string_view payload);
    // One send of what the session has queued, up to what is held, without
    // waiting; false on a write error.
    [[nodiscard]] bool send_queued(Session& session);
    // One send for every session with bytes waiting; the keys of those whose
    // socket failed, to be closed with "write_error".
    std::vector<uint64_t> flush();
    // Lets every hold go and sends what was held at once, like flush.
    std::vector<uint64_t> release_held();
    // Lets the session's hold go; its bytes go with its next send.
    void let_go(Session& session) { session.sending({}).held_from.reset(); }
    size_t queued_bytes() const { return total_queued_; }

    // Listed again under its new key.
    void rekeyed(Session& session) override;
    // Its queued bytes count no more.
    void removed(Session& session) override { total_queued_ -= session.sending().bytes.size(); }
    void cleared() override;

private:
    void list_for_sending(Session& session);

    const SessionShared& shared_;
    SessionTable& table_;
    SessionTransitions& transitions_;
    std::vector<SessionRef> outbox_;
    size_t total_queued_ = 0;
};

}  // namespace kelvane::plugin::murmel
