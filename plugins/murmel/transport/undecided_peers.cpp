// The permission gate for a peer the user has not yet decided about: what it
// sends waits (see HeldFrames) and is handled once it is trusted, in the
// order it came; a block or the end of its session forgets it.

#include <vector>

#include "murmel/transport/lan_transport_impl.h"
#include "murmel/transport/session_log.h"

namespace kelvane::plugin::murmel {
namespace {

constexpr int32_t kVerified = static_cast<int32_t>(IdentityKind::verified);

}  // namespace

bool LanTransportImpl::undecided(const std::string& fingerprint) const {
    // Without an open store no decision can ever come: nothing waits for one.
    if (trust_store_ == nullptr || !trust_store_->is_open()) return false;
    if (gate_.is_approved(PeerIdentityKey{static_cast<uint32_t>(kVerified), fingerprint})) return false;
    // The application writes the peer's row with the first peer list that
    // shows it verified, which can come after the peer's first frame.
    const PeerTrustRecord row = trust_store_->get(kVerified, fingerprint);
    return row.identity_key.empty() || row.trust_state == static_cast<int32_t>(TrustState::unknown);
}

bool LanTransportImpl::admit(uint64_t node, uint8_t type, uint16_t stream_id, const std::string& payload,
                             int32_t needed) {
    const std::string fingerprint = sessions_.verified_fingerprint(node);
    if (fingerprint.empty()) return false;
    // What the peer sent before goes first: handled now when it was decided
    // about meanwhile, or this frame waits behind it.
    if (held_.holds(node)) settle_held(node, fingerprint);
    if (!held_.holds(node)) {
        if (gate_.allowed(kVerified, fingerprint, needed)) return true;
        if (!undecided(fingerprint)) return false;
    }
    const bool first = !held_.holds(node);
    switch (held_.add(node, type, stream_id, payload)) {
        case HeldFrames::Added::held:
            if (first) log("holding frames of 0x" + hex_u64(node) + " until it is trusted or blocked");
            break;
        case HeldFrames::Added::full:
            log("frames held for 0x" + hex_u64(node) + " reached their bound; the rest go again on its next session");
            break;
        case HeldFrames::Added::refused:
        case HeldFrames::Added::dropped:
            break;
    }
    return false;
}

void LanTransportImpl::settle_held(uint64_t node, const std::string& fingerprint) {
    if (undecided(fingerprint)) return;
    if (!gate_.allowed(kVerified, fingerprint, kPermissionsAll)) return drop_held(node, "refused");
    std::vector<HeldFrames::Frame> frames = held_.take(node);
    log("handling " + std::to_string(frames.size()) + " frame(s) held for 0x" + hex_u64(node));
    // Each one passes the gate again: a peer trusted for chat only still has
    // its attachment frames refused.
    for (HeldFrames::Frame& frame : frames) {
        if (!sessions_.is_established(node)) break;
        on_app_frame(node, frame.type, frame.stream_id, frame.payload);
    }
}

void LanTransportImpl::settle_held_frames() {
    if (held_.empty()) return;
    // The decision is a write to the trust store, or the peer's approval: the
    // store is read again only when it changed.
    const uint64_t revision = trust_store_ != nullptr ? trust_store_->revision() : 0;
    const bool store_changed = trust_store_ != held_store_ || revision != held_revision_;
    held_store_ = trust_store_;
    held_revision_ = revision;
    for (uint64_t node : held_.peers()) {
        const std::string fingerprint = sessions_.verified_fingerprint(node);
        if (fingerprint.empty()) {
            drop_held(node, "session ended");
        } else if (store_changed || gate_.is_approved(PeerIdentityKey{static_cast<uint32_t>(kVerified), fingerprint})) {
            settle_held(node, fingerprint);
        }
    }
}

void LanTransportImpl::drop_held(uint64_t node, const char* why) {
    if (!held_.holds(node)) return;
    const size_t dropped = held_.drop(node);
    log("dropped " + std::to_string(dropped) + " frame(s) held for 0x" + hex_u64(node) + ": " + why);
}

}  // namespace kelvane::plugin::murmel
