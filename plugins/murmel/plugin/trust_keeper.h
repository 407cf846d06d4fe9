#pragma once
// How peers become trusted or blocked. Nothing is trusted on first use: a
// newly verified peer stays undecided (its frames do not pass the permission
// gate) until the user decides, in the dialog that asks about it or with the
// trust and block commands for the selected conversation. Only a decision
// writes a trust row: a peer without one reads as undecided, so a stranger's
// identities, however many, add nothing to the disk. Every peer list keeps
// the rows there are up to date, badges the peers and disconnects those the
// rows (or the policy) refuse. Owns the "Trust this peer?" prompts,
// the identities treated as approved, and what it remembers of the peers of
// the last list; the trust store holds the decisions. Of the model it changes
// only the refused peers the panel marks.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "murmel/panel/trust_prompts.h"
#include "murmel/plugin/chat_shared.h"
#include "murmel/plugin/chat_stores.h"
#include "murmel/plugin/transport_driver.h"
#include "murmel/protocol/chat_records.h"
#include "murmel/store/peer_trust_store.h"

namespace kelvane::plugin::murmel {

// How often a connected peer's trust row gets its last-seen time refreshed.
inline constexpr int64_t kTrustTouchIntervalMs = 60000;

// What the last peer list said of a peer, so that rows and conversations are
// written only when something changed.
struct PeerSeen {
    std::string display_name;
    std::string verified_fingerprint;
    std::string public_key_hex;
    int64_t touched_ms = 0;
};

class TrustKeeper {
public:
    TrustKeeper(ChatShared& shared, ChatModel& model, ChatStores& stores, TransportDriver& transport);
    TrustKeeper(const TrustKeeper&) = delete;
    TrustKeeper& operator=(const TrustKeeper&) = delete;

    // Makes the prompts with the log init set.
    void start();
    // A new peer list: badges its peers, keeps the rows the verified ones
    // have up to date, disconnects the refused, asks about the undecided.
    void keep(std::vector<PeerInfo>& peers);
    // Trust or block the selected conversation's peer. Trusting a blocked
    // peer undoes the block, also while that peer is away.
    void decide_selected_peer(TrustState state);
    // The refused (blocked or revoked) peers as the store now holds them,
    // handed to the model so that the panel marks them; read again only after
    // a write to the store.
    void note_refused();
    // Per frame: prompts closed without a decision are forgotten.
    void prune();
    // At shut-down: every prompt goes.
    void close_all();

    ApprovedPeers& approved_peers() { return approved_peers_; }
    const TrustPrompts& prompts() const { return *prompts_; }

private:
    void update_badges(std::vector<PeerInfo>& peers);
    void keep_rows(const std::vector<PeerInfo>& peers);
    void keep_row(const PeerInfo& peer, int64_t now);
    void enforce(const std::vector<PeerInfo>& peers);
    void prompt_undecided(const std::vector<PeerInfo>& peers);
    void forget_departed(const std::vector<PeerInfo>& peers);
    // False when the store did not keep the decision.
    [[nodiscard]] bool apply_decision(const TrustQuestion& peer, TrustState state);
    void decide_prompt(const TrustQuestion& question, TrustState state);
    // The selected conversation's peer is not connected and verified.
    void decide_absent_peer(const Conversation& selected, TrustState state);
    // Trusts every refused row of the node; false when none was there or one was not written.
    [[nodiscard]] bool undo_refusal(uint64_t node_id);
    // A row of the node says it is trusted.
    [[nodiscard]] bool has_trusted_row(uint64_t node_id);

    ChatShared& shared_;
    ChatModel& model_;
    PeerTrustStore& store_;
    TransportDriver& transport_;
    ApprovedPeers approved_peers_;
    std::unique_ptr<TrustPrompts> prompts_;
    // Peers of the last peer list, by verified fingerprint.
    std::unordered_map<std::string, PeerSeen> peers_seen_;
    // Verified peers asked about during their current connection.
    std::unordered_map<std::string, uint64_t> prompted_peers_;
    // Refused node ids with their trust state, as of `refused_revision_`.
    std::unordered_map<uint64_t, int32_t> refused_nodes_;
    uint64_t refused_revision_ = UINT64_MAX;
};

}  // namespace kelvane::plugin::murmel
