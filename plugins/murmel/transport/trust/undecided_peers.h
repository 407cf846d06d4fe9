#pragma once
// The permission gate for peers the user has not decided about yet: what such
// a peer sends waits (see HeldFrames) and is let go once the peer is trusted,
// in the order it came; a block or the end of its session forgets it. Owns
// the held frames and the trust store revision they were last weighed
// against; the decisions themselves are read from TrustDecisions. What it
// lets go is handed back as data (HeldRelease), which the transport handles
// once the gate's call returned: nothing here calls the frame handler or the
// transport.

#include <cstdint>
#include <string>
#include <vector>

#include "murmel/transport/session/session_manager.h"
#include "murmel/transport/transport_report_list.h"
#include "murmel/transport/trust/held_frames.h"
#include "murmel/transport/trust/trust_decisions.h"

namespace kelvane::plugin::murmel {

// What a peer that was decided about lets go, for the transport to handle
// in this order: each frame where every frame goes, while the peer's session
// is established (each passes the gate again: a peer trusted for chat only
// still has its attachment frames refused); then, when the frames are not
// all the peer sent (`incomplete`), its session, if it still has one, ended
// to be made again at once.
struct HeldRelease {
    PeerProof from;
    std::vector<HeldFrames::Frame> frames;
    bool incomplete = false;
};

class UndecidedPeers {
public:
    UndecidedPeers(SessionManager& sessions, const TrustDecisions& trust, TransportReportList& reports);
    UndecidedPeers(const UndecidedPeers&) = delete;
    UndecidedPeers& operator=(const UndecidedPeers&) = delete;

    // True when a frame needing these permission bits, from the peer whose
    // handshake proved `from`, is handled now; otherwise it was held, dropped,
    // or added to `released` after what the peer held before it.
    bool admit(const PeerProof& from, uint8_t type, uint16_t stream_id, const std::string& payload, int32_t needed,
               std::vector<HeldRelease>& released);
    // Per tick, and nothing to do unless something is held; what it lets go
    // is added to `released`.
    void settle_all(std::vector<HeldRelease>& released);
    void drop(uint64_t node, const char* why);
    void clear() { held_.clear(); }
    const HeldFrames& held() const { return held_; }

private:
    // Lets go of or drops what the peer holds once it is decided about;
    // the release, when there is one, is the last of `released`.
    void settle(const PeerProof& from, std::vector<HeldRelease>& released);

    SessionManager& sessions_;
    const TrustDecisions& trust_;
    TransportReportList& reports_;
    HeldFrames held_;
    const PeerTrustStore* held_store_ = nullptr;
    uint64_t held_revision_ = 0;
};

}  // namespace kelvane::plugin::murmel
