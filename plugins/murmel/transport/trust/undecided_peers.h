#pragma once
// The permission gate for peers the user has not decided about yet: what such
// a peer sends waits (see HeldFrames) and goes to the frame handler once the
// peer is trusted, in the order it came; a block or the end of its session
// forgets it. Owns the held frames and the trust store revision they were
// last weighed against; the decisions themselves are read from
// TrustDecisions.

#include <cstdint>
#include <functional>
#include <string>

#include "murmel/transport/session/session_manager.h"
#include "murmel/transport/transport_reports.h"
#include "murmel/transport/trust/held_frames.h"
#include "murmel/transport/trust/trust_decisions.h"

namespace kelvane::plugin::murmel {

class UndecidedPeers {
public:
    // Where a frame goes once its peer may send it; it comes back through
    // admit like any frame.
    using FrameHandler =
        std::function<void(const PeerProof& from, uint8_t type, uint16_t stream_id, const std::string& payload)>;
    // Ends the peer's session to open a new one at once, for the reason given.
    using Reconnect = std::function<void(uint64_t node, const std::string& reason)>;

    UndecidedPeers(SessionManager& sessions, const TrustDecisions& trust, const TransportReports& reports,
                   FrameHandler handle, Reconnect reconnect);
    UndecidedPeers(const UndecidedPeers&) = delete;
    UndecidedPeers& operator=(const UndecidedPeers&) = delete;

    // True when a frame needing these permission bits, from the peer whose
    // handshake proved `from`, is handled now; otherwise it was held or dropped.
    bool admit(const PeerProof& from, uint8_t type, uint16_t stream_id, const std::string& payload, int32_t needed);
    // Per tick, and nothing to do unless something is held.
    void settle_all();
    void drop(uint64_t node, const char* why);
    void clear() { held_.clear(); }
    const HeldFrames& held() const { return held_; }

private:
    // Handles or drops what the peer holds once it is decided about.
    void settle(const PeerProof& from);
    // What was held of the peer is handled, but not all it sent.
    void end_incomplete(uint64_t node);

    SessionManager& sessions_;
    const TrustDecisions& trust_;
    const TransportReports& reports_;
    FrameHandler handle_;
    Reconnect reconnect_;
    HeldFrames held_;
    const PeerTrustStore* held_store_ = nullptr;
    uint64_t held_revision_ = 0;
};

}  // namespace kelvane::plugin::murmel
