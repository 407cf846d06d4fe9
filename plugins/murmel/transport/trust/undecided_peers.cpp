#include "murmel/transport/trust/undecided_peers.h"

#include <memory>
#include <utility>
#include <vector>

#include "murmel/transport/session/session_log.h"

namespace kelvane::plugin::murmel {

UndecidedPeers::UndecidedPeers(SessionManager& sessions, const TrustDecisions& trust, TransportReportList& reports)
    : sessions_(sessions), trust_(trust), reports_(reports) {}

bool UndecidedPeers::admit(const PeerProof& from, uint8_t type, uint16_t stream_id, const std::string& payload,
                           int32_t needed, std::vector<HeldRelease>& released) {
    const uint64_t node = from.node_id;
    const std::string& fingerprint = from.verified_fingerprint;
    if (fingerprint.empty()) return false;
    // What the peer sent before goes first: let go now when it was decided
    // about meanwhile, with this frame after it, or this frame waits behind it.
    if (held_.holds(node)) {
        const size_t before = released.size();
        settle(from, released);
        if (released.size() > before) {
            // Its session ends because frames before this one were dropped:
            // it goes again after them, on the new one.
            if (!released.back().incomplete) released.back().frames.push_back({type, stream_id, payload});
            return false;
        }
        // Ended meanwhile: it goes again on the next session.
        if (!sessions_.is_established(node)) return false;
    }
    if (!held_.holds(node)) {
        if (trust_.allowed(fingerprint, needed)) return true;
        if (!trust_.undecided(fingerprint)) return false;
    }
    const bool first = !held_.holds(node);
    std::vector<HeldFrames::GaveWay> gave_way;
    const HeldFrames::Added added = held_.add(node, type, stream_id, payload, &gave_way);
    // Lines about peers nobody trusts yet: within the budget all strangers share.
    for (const HeldFrames::GaveWay& other : gave_way) {
        reports_.log_stranger(StrangerLine::held_frames, {},
                              "dropped " + std::to_string(other.frames) + " frame(s) held for 0x" +
                                  hex_u64(other.peer) +
                                  ": room for another peer's; they go again on a new session once it is trusted");
    }
    switch (added) {
        case HeldFrames::Added::held:
            if (first) {
                reports_.log_stranger_session(
                    StrangerLine::held_frames, from.session,
                    "holding frames of 0x" + hex_u64(node) + " until it is trusted or blocked");
            }
            break;
        case HeldFrames::Added::full:
            reports_.log_stranger_session(
                StrangerLine::held_frames, from.session,
                "frames held for 0x" + hex_u64(node) +
                    " reached their bound; the rest go again on a new session once it is trusted");
            break;
        case HeldFrames::Added::refused:
        case HeldFrames::Added::dropped:
            break;
    }
    return false;
}

void UndecidedPeers::settle(const PeerProof& from, std::vector<HeldRelease>& released) {
    const uint64_t node = from.node_id;
    const std::string& fingerprint = from.verified_fingerprint;
    if (trust_.undecided(fingerprint)) return;
    if (!trust_.allowed(fingerprint, kPermissionsAll)) return drop(node, "refused");
    HeldRelease release;
    release.from = from;
    // Whatever the peer sent after the first dropped frame is not
    // acknowledged: its sender sends all of it again, in the order written,
    // as soon as the two have a new session. Kept open, the session would
    // take what the peer writes next before it, and the rest only when the
    // link happens to drop. The acknowledgements of what was handled go
    // first, so that only what was dropped comes again; and the new session
    // is made at once, with what either side writes meanwhile waiting for it.
    release.incomplete = held_.incomplete(node);
    release.frames = held_.take(node);
    reports_.log("handling " + std::to_string(release.frames.size()) + " frame(s) held for 0x" + hex_u64(node));
    released.push_back(std::move(release));
}

void UndecidedPeers::settle_all(std::vector<HeldRelease>& released) {
    if (held_.empty()) return;
    // The decision is a write to the trust store, or the peer's approval: the
    // store is read again only when it changed.
    const PeerTrustStore* store = trust_.store();
    const uint64_t revision = store != nullptr ? store->revision() : 0;
    const bool store_changed = store != held_store_ || revision != held_revision_;
    held_store_ = store;
    held_revision_ = revision;
    for (uint64_t node : held_.peers()) {
        const std::shared_ptr<const PeerProof> peer = sessions_.peer(node);
        if (peer == nullptr || peer->verified_fingerprint.empty()) {
            drop(node, "session ended");
        } else if (store_changed || trust_.approved(peer->verified_fingerprint)) {
            settle(*peer, released);
        }
    }
}

void UndecidedPeers::drop(uint64_t node, const char* why) {
    if (!held_.holds(node)) return;
    const size_t dropped = held_.drop(node);
    reports_.log_stranger(StrangerLine::held_frames, {},
                          "dropped " + std::to_string(dropped) + " frame(s) held for 0x" + hex_u64(node) + ": " + why);
}

}  // namespace kelvane::plugin::murmel
