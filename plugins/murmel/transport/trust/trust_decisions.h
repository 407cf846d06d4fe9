#pragma once
// What the user decided about peers, as the transport reads it: the trust
// store and the permission gate over it and the application's approved
// peers (none of them owned), and the node ids of refused identities, read
// again whenever the store changed. It writes no decision. The session
// manager asks it whether a handshake's key is refused (PeerRefusals).

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "murmel/store/peer_trust_store.h"
#include "murmel/transport/session/peer_refusals.h"

namespace kelvane::plugin::murmel {

class TrustDecisions final : public PeerRefusals {
public:
    void set_store(PeerTrustStore* store);
    void set_approved_peers(const ApprovedPeers* approved) {
        approved_ = approved;
        gate_.set_approved_peers(approved);
    }
    // The store the decisions come from; none until one is set.
    const PeerTrustStore* store() const { return store_; }

    // Whether the peer with this verified fingerprint may send frames needing
    // these permission bits.
    bool allowed(const std::string& fingerprint, int32_t bits) const;
    bool approved(const std::string& fingerprint) const;
    // Neither trusted, blocked nor approved yet, with a store that can say.
    bool undecided(const std::string& fingerprint) const;
    // The peer with this verified fingerprint is trusted or approved, and
    // neither blocked nor revoked.
    bool trusted(const std::string& fingerprint) const;
    // A trusted row's or an approved key's fingerprint carries this node id
    // (an id follows from the key). An announce of the id proves nothing:
    // this only tells that a peer is one the user chose, for whom nothing a
    // stranger does may be cut short.
    bool trusted_node(uint64_t node) const;

    // "blocked" or "revoked" when a trust row of the key's fingerprint (as
    // verified or as announced) says so; empty otherwise.
    std::string refusal_of(const std::string& fingerprint) const override;
    // "blocked" or "revoked" when a refused trust row's fingerprint carries
    // this node id (an id follows from the key), whatever the peer announces.
    std::string refusal_of_node(uint64_t node);
    // Why a discovered peer, announcing this fingerprint (or none), is not
    // dialled; empty when it may be.
    std::string prefilter(uint64_t node, const std::string& announced_fingerprint);

private:
    PeerTrustStore* store_ = nullptr;
    PermissionGate gate_;
    const ApprovedPeers* approved_ = nullptr;
    std::unordered_map<uint64_t, std::string> refused_nodes_;
    const PeerTrustStore* refused_nodes_source_ = nullptr;
    uint64_t refused_nodes_revision_ = 0;
    // The node ids of trusted rows, read again whenever the store changed.
    mutable std::unordered_set<uint64_t> trusted_nodes_;
    mutable const PeerTrustStore* trusted_nodes_source_ = nullptr;
    mutable uint64_t trusted_nodes_revision_ = 0;
};

}  // namespace kelvane::plugin::murmel
