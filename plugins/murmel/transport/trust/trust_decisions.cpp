#include "murmel/transport/trust/trust_decisions.h"

#include <optional>
#include <utility>

#include "murmel/protocol/crypto.h"

namespace kelvane::plugin::murmel {
namespace {

constexpr int32_t kVerified = static_cast<int32_t>(IdentityKind::verified);

}  // namespace

void TrustDecisions::set_store(PeerTrustStore* store) {
    store_ = store;
    gate_.set_store(store);
}

bool TrustDecisions::allowed(const std::string& fingerprint, int32_t bits) const {
    return gate_.allowed(kVerified, fingerprint, bits);
}

bool TrustDecisions::approved(const std::string& fingerprint) const {
    return gate_.is_approved(PeerIdentityKey{static_cast<uint32_t>(kVerified), fingerprint});
}

bool TrustDecisions::undecided(const std::string& fingerprint) const {
    // Without an open store no decision can ever come: nothing waits for one.
    if (store_ == nullptr || !store_->is_open()) return false;
    if (approved(fingerprint)) return false;
    // A peer nobody decided about has no row (rows of earlier murmels say
    // so with the state unknown).
    const PeerTrustRecord row = store_->get(kVerified, fingerprint);
    return row.identity_key.empty() || row.trust_state == static_cast<int32_t>(TrustState::unknown);
}

bool TrustDecisions::trusted(const std::string& fingerprint) const {
    return !fingerprint.empty() && allowed(fingerprint, kPermissionsAll);
}

bool TrustDecisions::trusted_node(uint64_t node) const {
    if (approved_ != nullptr) {
        for (const PeerIdentityKey& key : *approved_) {
            if (node_id_from_fingerprint_text(key.identity_key) == node) return true;
        }
    }
    if (store_ == nullptr || !store_->is_open()) return false;
    if (trusted_nodes_source_ != store_ || trusted_nodes_revision_ != store_->revision()) {
        trusted_nodes_.clear();
        for (const PeerTrustRecord& row : store_->trusted_rows()) {
            if (const std::optional<uint64_t> id = node_id_from_fingerprint_text(row.identity_key))
                trusted_nodes_.insert(*id);
        }
        trusted_nodes_source_ = store_;
        trusted_nodes_revision_ = store_->revision();
    }
    return trusted_nodes_.count(node) != 0;
}

std::string TrustDecisions::refusal_of(const std::string& fingerprint) const {
    // A blocked peer stays away in both directions: it is not dialled (the
    // prefilter) and its own connections end in the handshake, before the
    // application sees it connected again and again.
    if (store_ == nullptr || !store_->is_open() || fingerprint.empty()) return {};
    // The announced form is the first eight bytes of the same colon-separated text.
    const std::pair<IdentityKind, std::string> keys[] = {{IdentityKind::verified, fingerprint},
                                                         {IdentityKind::announced, fingerprint.substr(0, 23)}};
    for (const auto& key : keys) {
        const PeerTrustRecord row = store_->get(static_cast<int32_t>(key.first), key.second);
        if (row.identity_key.empty()) continue;
        if (row.trust_state == static_cast<int32_t>(TrustState::blocked)) return "blocked";
        if (row.trust_state == static_cast<int32_t>(TrustState::revoked)) return "revoked";
    }
    return {};
}

std::string TrustDecisions::refusal_of_node(uint64_t node) {
    if (store_ == nullptr || !store_->is_open()) return {};
    if (refused_nodes_source_ != store_ || refused_nodes_revision_ != store_->revision()) {
        refused_nodes_.clear();
        for (const PeerTrustRecord& row : store_->refused_rows()) {
            const std::optional<uint64_t> id = node_id_from_fingerprint_text(row.identity_key);
            if (!id) continue;
            const bool blocked = row.trust_state == static_cast<int32_t>(TrustState::blocked);
            std::string& reason = refused_nodes_[*id];
            if (reason.empty() || blocked) reason = blocked ? "blocked" : "revoked";
        }
        refused_nodes_source_ = store_;
        refused_nodes_revision_ = store_->revision();
    }
    auto it = refused_nodes_.find(node);
    return it == refused_nodes_.end() ? std::string() : it->second;
}

std::string TrustDecisions::prefilter(uint64_t node, const std::string& announced_fingerprint) {
    if (store_ == nullptr || !store_->is_open()) return {};
    if (!announced_fingerprint.empty()) {
        const PeerTrustRecord row = store_->get(static_cast<int32_t>(IdentityKind::announced), announced_fingerprint);
        if (!row.identity_key.empty()) {
            if (row.trust_state == static_cast<int32_t>(TrustState::blocked)) return "blocked";
            if (row.trust_state == static_cast<int32_t>(TrustState::revoked)) return "revoked";
        }
    }
    // An announce proves nothing: a blocked peer that announces no fingerprint
    // or another one is still known by the node id its key gives it.
    return refusal_of_node(node);
}

}  // namespace kelvane::plugin::murmel
